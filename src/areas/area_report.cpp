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

void print_storage(const uint8_t* area) {
  const unsigned storage = area_storage(area[AREA_KIND]);
  // Texts of a damaged record may lack their NUL: printed to the end of the field.
  const std::string_view path = field_text(area + AREA_PATH, AREA_PATH_WIDTH);
  const int path_length = static_cast<int>(path.size());
  switch (storage) {
    case STORAGE_HMB:
      out_line("Storage:  HMB, board %u", static_cast<unsigned>(get_u16(area + AREA_BOARD)));
      break;
    case STORAGE_MSG: out_line("Storage:  MSG, %.*s", path_length, path.data()); break;
    case STORAGE_SQUISH: out_line("Storage:  Squish, %.*s", path_length, path.data()); break;
    case STORAGE_JAM: out_line("Storage:  JAM, %.*s", path_length, path.data()); break;
    case STORAGE_PASSTHRU: out_line("Storage:  Passthru"); break;
    default: out_line("Storage:  Unknown"); break;
  }
}

}  // namespace

void print_area_head(const uint8_t* area) {
  const std::string_view name = field_text(area + AREA_NAME, AREA_NAME_WIDTH);
  const std::string_view description = field_text(area + AREA_DESCRIPTION, AREA_DESCRIPTION_WIDTH);
  const uint8_t flags = area[AREA_FLAGS];
  const uint8_t flags2 = area[AREA_FLAGS2];

  out_line("%s", "");
  out_line("AreaName: %.*s", static_cast<int>(name.size()), name.data());
  out_line("Descript: %.*s", static_cast<int>(description.size()), description.data());
  out_line("AreaType: %s", type_word(area_type(area[AREA_KIND])));
  print_storage(area);
  out_line("Group:    %c", group_letter(area[AREA_GROUP]));
  out_line("Passive:  %s", yes_no(flags & AREA_PASSIVE));

  // An aka_index at or above aka_count, or beyond the entries the AKA block
  // holds, names no address of this system: 0:0/0, never a read past the block.
  FtnAddress aka = zero_address;
  aka_address(area[AREA_AKA_INDEX], aka);
  out_text("AKA:      ");
  print_address(aka);
  out_text("\n");

  out_line("RdSecure: %u", static_cast<unsigned>(get_u16(area + AREA_READ_SECURITY)));
  out_line("WrSecure: %u", static_cast<unsigned>(get_u16(area + AREA_WRITE_SECURITY)));
  // Received days come before messages here, although the record keeps days,
  // messages, received days in that order.
  out_line("Days:     %d", static_cast<int>(get_i16(area + AREA_DAYS)));
  out_line("RecvDays: %d", static_cast<int>(get_i16(area + AREA_RECV_DAYS)));
  out_line("Messages: %d", static_cast<int>(get_i16(area + AREA_MESSAGES)));
  out_line("AutoAdd:  %s", yes_no(flags & AREA_AUTO_ADD));
  out_line("TinySeen: %s", yes_no(flags & AREA_TINY_SEEN));
  out_line("CPD:      %s", yes_no(flags & AREA_CPD));
  out_line("KeepSeen: %s", yes_no(flags & AREA_KEEP_SEEN));
  out_line("Mandator: %s", yes_no(flags & AREA_MANDATORY));
  out_line("HideArea: %s", yes_no(flags2 & AREA_HIDDEN));
  // FastEcho's setup shows the remote bit inverted, as "Manual": set reads No.
  out_line("Manual:   %s", yes_no(!(flags2 & AREA_REMOTE)));
  out_text("Subscribers:");
}

void print_subscribers(const uint32_t* nodes, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    // Six addresses to a line, each line indented by two blanks.
    out_text(k % 6 == 0 ? "\n  " : " ");
    print_address(read_address(node_record(nodes[k]) + NODE_ADDRESS));
  }
  out_text("\n");
}

void print_area_report(const uint8_t* area) {
  print_area_head(area);
  const uint16_t number = get_u16(area + AREA_NUMBER);
  const size_t bit_bytes = area_bit_bytes();
  size_t shown = 0;
  // A number beyond the nodes' area bits (a damaged file) has no bit to test:
  // the area simply has no subscribers.
  if (bit_fits(bit_bytes, number)) {
    const uint32_t nodes = node_count();
    for (uint32_t i = 0; i < nodes; ++i) {
      const uint8_t* node = node_record(i);
      if (!bit_test(node + NODE_AREA_BITS, number)) continue;
      out_text(shown % 6 == 0 ? "\n  " : " ");
      print_address(read_address(node + NODE_ADDRESS));
      ++shown;
    }
  }
  out_text("\n");
}
