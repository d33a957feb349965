// The area report of "check area": one block of lines per area.
#include "areas/area_report.h"

#include "addr/address.h"
#include "addr/bitset.h"
#include "addr/groups.h"
#include "base/bytes.h"
#include "base/message.h"
#include "store/area_layout.h"
#include "store/config_store.h"
#include "store/node_layout.h"

#include <string>
#include <string_view>

namespace {

const char* type_word(unsigned type) {
  switch (type) {
    case AREA_ECHOMAIL: return "echomail";
    case AREA_NETMAIL: return "netmail";
    case AREA_LOCAL: return "local";
    case AREA_BADMAIL: return "badmail";
    case AREA_DUPES: return "dupes";
    default: return "unknown";
  }
}

const char* yes_no(bool set) { return set ? "Yes" : "No"; }

// "<label><value>" and a newline.
void out_field(std::string_view label, std::string_view value) {
  out_append(label);
  out_append(value);
  out_char('\n');
}

void out_unsigned_field(std::string_view label, unsigned value) {
  out_append(label);
  out_unsigned(value);
  out_char('\n');
}

void out_signed_field(std::string_view label, int value) {
  out_append(label);
  out_signed(value);
  out_char('\n');
}

void print_storage(const uint8_t* area) {
  const unsigned storage = area_storage(area[AREA_KIND]);
  // Texts of a damaged record may lack their NUL: printed to the end of the field.
  const std::string_view path = field_text(area + AREA_PATH, AREA_PATH_WIDTH);
  switch (storage) {
    case STORAGE_HMB: out_unsigned_field("Storage:  HMB, board ", get_u16(area + AREA_BOARD)); break;
    case STORAGE_MSG: out_field("Storage:  MSG, ", path); break;
    case STORAGE_SQUISH: out_field("Storage:  Squish, ", path); break;
    case STORAGE_JAM: out_field("Storage:  JAM, ", path); break;
    case STORAGE_PASSTHRU: out_append("Storage:  Passthru\n"); break;
    default: out_append("Storage:  Unknown\n"); break;
  }
}

// The subscriber text of node `index`; its record is read only the first time.
std::string_view subscriber_text(SubscriberTexts& texts, uint32_t index) {
  return texts.addresses.get(index, node_count(), [index](std::string& out) {
    char address[ADDRESS_TEXT_SIZE];
    const int length = format_address(read_address(node_record(index) + NODE_ADDRESS), address);
    out += ' ';
    out.append(address, static_cast<size_t>(length));
  });
}

// One subscriber more, the `shown`-th before it: six addresses to a line, each
// line indented by two blanks.
void print_subscriber(std::string_view text, size_t shown) {
  if (shown % 6 == 0) out_append("\n ");
  out_append(text);
}

}  // namespace

void print_area_head(const uint8_t* area) {
  const uint8_t flags = area[AREA_FLAGS];
  const uint8_t flags2 = area[AREA_FLAGS2];

  out_char('\n');
  out_field("AreaName: ", field_text(area + AREA_NAME, AREA_NAME_WIDTH));
  out_field("Descript: ", field_text(area + AREA_DESCRIPTION, AREA_DESCRIPTION_WIDTH));
  out_field("AreaType: ", type_word(area_type(area[AREA_KIND])));
  print_storage(area);
  out_append("Group:    ");
  out_char(group_letter(area[AREA_GROUP]));
  out_char('\n');
  out_field("Passive:  ", yes_no(flags & AREA_PASSIVE));

  // An aka_index at or above aka_count, or beyond the entries the AKA block
  // holds, names no address of this system: 0:0/0, never a read past the block.
  FtnAddress aka = zero_address;
  aka_address(area[AREA_AKA_INDEX], aka);
  out_append("AKA:      ");
  print_address(aka);
  out_char('\n');

  out_unsigned_field("RdSecure: ", get_u16(area + AREA_READ_SECURITY));
  out_unsigned_field("WrSecure: ", get_u16(area + AREA_WRITE_SECURITY));
  // Received days come before messages here, although the record keeps days,
  // messages, received days in that order.
  out_signed_field("Days:     ", get_i16(area + AREA_DAYS));
  out_signed_field("RecvDays: ", get_i16(area + AREA_RECV_DAYS));
  out_signed_field("Messages: ", get_i16(area + AREA_MESSAGES));
  out_field("AutoAdd:  ", yes_no(flags & AREA_AUTO_ADD));
  out_field("TinySeen: ", yes_no(flags & AREA_TINY_SEEN));
  out_field("CPD:      ", yes_no(flags & AREA_CPD));
  out_field("KeepSeen: ", yes_no(flags & AREA_KEEP_SEEN));
  out_field("Mandator: ", yes_no(flags & AREA_MANDATORY));
  out_field("HideArea: ", yes_no(flags2 & AREA_HIDDEN));
  // FastEcho's setup shows the remote bit inverted, as "Manual": set reads No.
  out_field("Manual:   ", yes_no(!(flags2 & AREA_REMOTE)));
  out_append("Subscribers:");
}

void print_subscribers(const uint32_t* nodes, size_t count, SubscriberTexts& texts) {
  for (size_t k = 0; k < count; ++k) {
    print_subscriber(subscriber_text(texts, nodes[k]), k);
  }
  out_char('\n');
}

void print_area_report(const uint8_t* area, SubscriberTexts& texts) {
  print_area_head(area);
  const uint16_t number = get_u16(area + AREA_NUMBER);
  const size_t bit_bytes = area_bit_bytes();
  size_t shown = 0;
  // A number beyond the nodes' area bits (a damaged file) has no bit to test:
  // the area simply has no subscribers.
  if (bit_fits(bit_bytes, number)) {
    const uint32_t nodes = node_count();
    for (uint32_t i = 0; i < nodes; ++i) {
      if (!bit_test(node_record(i) + NODE_AREA_BITS, number)) continue;
      print_subscriber(subscriber_text(texts, i), shown++);
    }
  }
  out_char('\n');
}
