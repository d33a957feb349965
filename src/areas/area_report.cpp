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
#include "text/code_page.h"
#include "text/record_lines.h"

#include <string>
#include <string_view>

namespace {


// Texts of a damaged record may lack their NUL: they end with their field.
std::string_view area_path(const uint8_t* area) { return field_text(area + AREA_PATH, AREA_PATH_WIDTH); }

void print_storage(const uint8_t* area, RecordLines& lines) {
  const unsigned storage = area_storage(area[AREA_KIND]);
  switch (storage) {
    case STORAGE_HMB: lines.unsigned_field("Storage:  HMB, board ", get_u16(area + AREA_BOARD)); break;
    case STORAGE_MSG: lines.text_field("Storage:  MSG, ", area_path(area)); break;
    case STORAGE_SQUISH: lines.text_field("Storage:  Squish, ", area_path(area)); break;
    case STORAGE_JAM: lines.text_field("Storage:  JAM, ", area_path(area)); break;
    case STORAGE_PASSTHRU: lines.block.literal("Storage:  Passthru\n"); break;
    default: lines.block.literal("Storage:  Unknown\n"); break;
  }
}

// An aka_index at or above aka_count, or beyond the entries the AKA block
// holds, names no address of this system: 0:0/0, never a read past the block.
FtnAddress own_address(uint8_t aka_index) {
  FtnAddress aka = zero_address;
  aka_address(aka_index, aka);
  return aka;
}

std::string address_text(const FtnAddress& address) {
  char text[ADDRESS_TEXT_SIZE];
  return std::string(text, static_cast<size_t>(format_address(address, text)));
}

// The text of the own address an area's aka_index selects, made once per index
// and run: a table of thousands of areas names a handful of AKAs.
std::string_view aka_text(AreaReport& report, uint8_t aka_index) {
  return report.aka_texts.get(aka_index, 256,
                              [aka_index](std::string& texts) { texts += address_text(own_address(aka_index)); });
}

// The lines "AutoAdd:" to "Manual:" and the text "Subscribers:" that follows
// them, made once for each combination of the seven flags they show: a table
// of thousands of areas has a few dozen combinations, and one copy of the
// lines costs less than their fourteen pieces.
constexpr uint8_t SHOWN_FLAGS = AREA_AUTO_ADD | AREA_TINY_SEEN | AREA_CPD | AREA_KEEP_SEEN | AREA_MANDATORY;
constexpr uint8_t SHOWN_FLAGS2 = AREA_HIDDEN | AREA_REMOTE;
static_assert((SHOWN_FLAGS & 0xC0) == 0 && (SHOWN_FLAGS2 & 0xF0) == 0, "the key packs both into a byte");

std::string_view flag_lines(AreaReport& report, uint8_t flags, uint8_t flags2) {
  const uint32_t key = (flags & SHOWN_FLAGS) | static_cast<uint32_t>(flags2 & SHOWN_FLAGS2) << 4;
  return report.flag_texts.get(key, 256, [flags, flags2](std::string& texts) {
    auto line = [&texts](const char* label, bool set) {
      texts += label;
      texts += set ? "Yes\n" : "No\n";
    };
    line("AutoAdd:  ", flags & AREA_AUTO_ADD);
    line("TinySeen: ", flags & AREA_TINY_SEEN);
    line("CPD:      ", flags & AREA_CPD);
    line("KeepSeen: ", flags & AREA_KEEP_SEEN);
    line("Mandator: ", flags & AREA_MANDATORY);
    line("HideArea: ", flags2 & AREA_HIDDEN);
    // FastEcho's setup shows the remote bit inverted, as "Manual": set reads No.
    line("Manual:   ", !(flags2 & AREA_REMOTE));
    texts += "Subscribers:";
  });
}

// The subscriber text of a node, " <address>" (in JSON mode the address
// alone), made the first time the node is listed (`nodes_total`: the node
// table's length). address() gives the node's address and is asked only then:
// in "check area all" every node is listed once for each of its areas, and all
// but the first listing find the text made.
template <typename Address>
std::string_view subscriber_text(AreaReport& report, uint32_t position, uint32_t nodes_total, bool json,
                                 Address address) {
  return report.addresses.get(position, nodes_total, [&address, json](std::string& out) {
    if (!json) out += ' ';
    out += address_text(address());
  });
}

// One subscriber more, the `shown`-th before it: six addresses to a line, each
// line indented by two blanks; in JSON mode one more element of the list.
void print_subscriber(AreaReport& report, uint32_t position, const FtnAddress& address, size_t shown) {
  const std::string_view text =
      subscriber_text(report, position, node_count(), report.json.active(), [&address] { return address; });
  if (report.json.active()) {
    report.json.list_element(text);
    return;
  }
  if (shown % 6 == 0) out_append("\n ");
  out_append(text);
}

// The head of the JSON object: the fields of the text report up to its
// subscribers, in its order; "subscribers" follows as the last field.
JsonObject area_head_json(const uint8_t* area) {
  const uint8_t flags = area[AREA_FLAGS];
  const uint8_t flags2 = area[AREA_FLAGS2];
  JsonObject head = area_summary_json(area);
  head["passive"] = (flags & AREA_PASSIVE) != 0;
  head["aka"] = address_text(own_address(area[AREA_AKA_INDEX]));
  head["read_security"] = get_u16(area + AREA_READ_SECURITY);
  head["write_security"] = get_u16(area + AREA_WRITE_SECURITY);
  head["days"] = get_i16(area + AREA_DAYS);
  head["recv_days"] = get_i16(area + AREA_RECV_DAYS);
  head["messages"] = get_i16(area + AREA_MESSAGES);
  head["auto_add"] = (flags & AREA_AUTO_ADD) != 0;
  head["tiny_seen"] = (flags & AREA_TINY_SEEN) != 0;
  head["cpd"] = (flags & AREA_CPD) != 0;
  head["keep_seen"] = (flags & AREA_KEEP_SEEN) != 0;
  head["mandatory"] = (flags & AREA_MANDATORY) != 0;
  head["hidden"] = (flags2 & AREA_HIDDEN) != 0;
  head["manual"] = (flags2 & AREA_REMOTE) == 0;
  return head;
}

}  // namespace

JsonObject area_summary_json(const uint8_t* area) {
  JsonObject summary;
  const unsigned storage = area_storage(area[AREA_KIND]);
  summary["name"] = utf8_text(field_text(area + AREA_NAME, AREA_NAME_WIDTH));
  summary["description"] = utf8_text(field_text(area + AREA_DESCRIPTION, AREA_DESCRIPTION_WIDTH));
  summary["type"] = area_type_word(area_type(area[AREA_KIND]));
  summary["storage"] = area_storage_word(storage);
  const bool has_path = storage == STORAGE_MSG || storage == STORAGE_SQUISH || storage == STORAGE_JAM;
  summary["path"] = has_path ? JsonObject(utf8_text(area_path(area))) : JsonObject(nullptr);
  summary["board"] = storage == STORAGE_HMB ? JsonObject(get_u16(area + AREA_BOARD)) : JsonObject(nullptr);
  summary["group"] = std::string(1, group_letter(area[AREA_GROUP]));
  return summary;
}

void print_area_head(const uint8_t* area, AreaReport& report) {
  if (report.json.active()) {
    report.json.add_with_list(area_head_json(area), "subscribers");
    return;
  }
  const uint8_t flags = area[AREA_FLAGS];
  const uint8_t flags2 = area[AREA_FLAGS2];

  RecordLines lines;
  lines.block.ch('\n');
  lines.text_field("AreaName: ", field_text(area + AREA_NAME, AREA_NAME_WIDTH));
  lines.text_field("Descript: ", field_text(area + AREA_DESCRIPTION, AREA_DESCRIPTION_WIDTH));
  lines.field("AreaType: ", area_type_word(area_type(area[AREA_KIND])));
  print_storage(area, lines);
  lines.block.literal("Group:    ");
  lines.block.ch(group_letter(area[AREA_GROUP]));
  lines.block.ch('\n');
  lines.yes_no_field("Passive:  ", flags & AREA_PASSIVE);
  lines.field("AKA:      ", aka_text(report, area[AREA_AKA_INDEX]));

  lines.unsigned_field("RdSecure: ", get_u16(area + AREA_READ_SECURITY));
  lines.unsigned_field("WrSecure: ", get_u16(area + AREA_WRITE_SECURITY));
  // Received days come before messages here, although the record keeps days,
  // messages, received days in that order.
  lines.signed_field("Days:     ", get_i16(area + AREA_DAYS));
  lines.signed_field("RecvDays: ", get_i16(area + AREA_RECV_DAYS));
  lines.signed_field("Messages: ", get_i16(area + AREA_MESSAGES));
  lines.block.text(flag_lines(report, flags, flags2));
}

namespace {

void end_area(AreaReport& report) {
  if (report.json.active())
    report.json.end_list();
  else
    out_char('\n');
}

}  // namespace

void print_subscribers(const SubscriberList& list, AreaReport& report) {
  if (report.json.active()) {
    for (size_t k = 0; k < list.count; ++k) print_subscriber(report, list.nodes[k], list.address(k), k);
    end_area(report);
    return;
  }
  // The text form, the one a "check area all" spends its time in, written
  // straight: six addresses to a line.
  const uint32_t nodes_total = node_count();
  size_t on_line = 0;
  for (size_t k = 0; k < list.count; ++k) {
    if (on_line == 0) out_append("\n ");
    out_append(subscriber_text(report, list.nodes[k], nodes_total, false, [&list, k] { return list.address(k); }));
    if (++on_line == 6) on_line = 0;
  }
  out_char('\n');
}

void print_area_report(const uint8_t* area, AreaReport& report) {
  print_area_head(area, report);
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
      print_subscriber(report, i, read_address(node + NODE_ADDRESS), shown++);
    }
  }
  end_area(report);
}
