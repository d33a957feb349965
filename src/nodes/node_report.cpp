// The node report of "check node": one block of lines per node.
#include "nodes/node_report.h"

#include "addr/address.h"
#include "addr/bitset.h"
#include "addr/groups.h"
#include "base/bytes.h"
#include "base/message.h"
#include "store/area_layout.h"
#include "store/config_store.h"
#include "store/node_layout.h"
#include "text/code_page.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

AreaNumberIndex index_areas_by_number() {
  AreaNumberIndex index;
  index.name_lines = TextCache(gathering_budget_bytes());
  const size_t bits = area_bit_bytes() * 8;
  const uint32_t areas = area_count();
  uint32_t numbers = 0;  // one more than the highest number that has a bit
  for (uint32_t i = 0; i < areas; ++i) {
    const uint16_t number = get_u16(area_record(i) + AREA_NUMBER);
    if (number < bits && number + 1u > numbers) numbers = number + 1u;
  }
  index.start.assign(numbers + 1, 0);
  for (uint32_t i = 0; i < areas; ++i) {
    const uint16_t number = get_u16(area_record(i) + AREA_NUMBER);
    if (number < numbers) ++index.start[number + 1];
  }
  for (uint32_t n = 0; n < numbers; ++n) index.start[n + 1] += index.start[n];
  index.positions.resize(index.start[numbers]);
  std::vector<uint32_t> fill(index.start.begin(), index.start.end() - 1);
  for (uint32_t i = 0; i < areas; ++i) {
    const uint16_t number = get_u16(area_record(i) + AREA_NUMBER);
    if (number < numbers) index.positions[fill[number]++] = i;
  }
  index.only_position.assign(numbers, AreaNumberIndex::NOT_ONE_AREA);
  for (uint32_t n = 0; n < numbers; ++n)
    if (index.start[n + 1] - index.start[n] == 1) index.only_position[n] = index.positions[index.start[n]];
  index.scratch.resize(index.positions.size());
  return index;
}

namespace {

// The table positions of the areas whose bits are set in the node's area bits, in
// table order. A damaged file may give two areas one number; both are listed, as
// the bit says the node has that number. The list lives in index.scratch.
std::span<const uint32_t> subscribed_areas(const uint8_t* area_bits, AreaNumberIndex& index) {
  // Each position is found at most once, so the list never outgrows the
  // positions: scratch is that long from the start and filled through a pointer.
  uint32_t* const found = index.scratch.data();
  uint32_t* next = found;
  const uint32_t* only_position = index.only_position.data();
  const uint32_t numbers = static_cast<uint32_t>(index.only_position.size());
  uint32_t last = 0;
  bool ordered = true;
  for_each_set_bit(area_bits, area_bit_bytes(), numbers, [&](uint32_t number) {
    const uint32_t only = only_position[number];
    if (only != AreaNumberIndex::NOT_ONE_AREA) {
      ordered = ordered && only >= last;
      last = *next++ = only;
      return;
    }
    for (uint32_t k = index.start[number]; k < index.start[number + 1]; ++k) {
      ordered = ordered && index.positions[k] >= last;
      last = *next++ = index.positions[k];
    }
  });
  if (!ordered) {
    const uint32_t areas = area_count();
    if (static_cast<size_t>(next - found) * 16 > areas) {
      // For a node on most areas a walk over the table costs less than the sort.
      next = found;
      const size_t bit_bytes = area_bit_bytes();
      for (uint32_t i = 0; i < areas; ++i) {
        const uint16_t number = get_u16(area_record(i) + AREA_NUMBER);
        if (number < numbers && bit_fits(bit_bytes, number) && bit_test(area_bits, number)) *next++ = i;
      }
    } else {
      std::sort(found, next);
    }
  }
  return {found, next};
}

const char* arc_mode_text(uint8_t arc_attr) {
  switch (arc_attr & ARC_MODE_MASK) {
    case ARC_NONE: return "None";
    case ARC_HOLD: return "Hold";
    case ARC_CRASH: return "Crash";
    default: return "Unknown";
  }
}

}  // namespace

namespace {

// "<label><value>" and a newline.
void out_field(std::string_view label, std::string_view value) {
  out_append(label);
  out_append(value);
  out_char('\n');
}

void out_address_field(std::string_view label, const FtnAddress& address) {
  out_append(label);
  print_address(address);
  out_char('\n');
}

// A text field of the record, shown in the locale's character set.
void out_text_field(std::string_view label, std::string_view file_text) {
  out_append(label);
  out_shown(file_text);
  out_char('\n');
}

std::string address_text(const FtnAddress& address) {
  char text[ADDRESS_TEXT_SIZE];
  return std::string(text, static_cast<size_t>(format_address(address, text)));
}

// An index at or above aka_count, or one beyond the entries the AKA block
// really holds, selects no address: shown as 0:0/0 rather than read from
// outside the block.
FtnAddress own_aka(const uint8_t* node) {
  FtnAddress aka = zero_address;
  aka_address(node[NODE_AKA_INDEX], aka);
  return aka;
}

// Index 15 is FastEcho's "plain packets". Any other index that the packer
// block does not hold (or a file without that block) names no packer.
std::string_view packer_of(const uint8_t* node) {
  const unsigned packer = packer_index(node[NODE_PACKER]);
  std::string_view packer_text = "PKT";
  if (packer != PACKER_NONE && !packer_name(packer, packer_text)) packer_text = "Unknown";
  return packer_text;
}

// GrAvail lists the groups whose bits are clear: the complement of the letters
// that chnode's "groups" and addnode store. All 32 bits set shows nothing.
std::string available_groups(const uint8_t* node) {
  GroupSet groups;
  std::memcpy(groups.bytes, node + NODE_GROUPS, sizeof groups.bytes);
  std::string available;
  for (int g = 0; g < GROUP_COUNT; ++g)
    if (!group_in(groups, g)) available += group_letter(g);
  return available;
}

}  // namespace

void print_node_report(const uint8_t* node, AreaNumberIndex& areas) {
  const FtnAddress address = read_address(node + NODE_ADDRESS);
  out_char('\n');
  const std::string address_view = address_text(address);
  out_field("Address: ", address_view);
  // ArcDest shows the node's own address again, not the arc_dest field, which
  // only addnode ever writes.
  out_field("ArcDest: ", address_view);

  // A damaged file may leave a text without its NUL: print it up to the end of
  // its field, never beyond.
  out_text_field("RealNam: ", field_text(node + NODE_SYSOP_NAME, SYSOP_NAME_WIDTH));
  out_field("Passive: ", (node[NODE_FLAGS] & NODE_PASSIVE) ? "Yes" : "No");
  const uint8_t arc_attr = node[NODE_ARC_ATTR];
  out_append("ArcAttr: ");
  out_append(arc_mode_text(arc_attr));
  if (arc_attr & ARC_DIRECT) out_append("/Direct");
  out_char('\n');
  out_text_field("Passwrd: ", field_text(node + NODE_PASSWORD, PASSWORD_WIDTH));
  out_text_field("PktPass: ", field_text(node + NODE_PKT_PASSWORD, PASSWORD_WIDTH));
  out_address_field("MyAka:   ", own_aka(node));
  out_text_field("Packer:  ", packer_of(node));

  out_append("SecLevl: ");
  out_unsigned(get_u16(node + NODE_SECURITY_LEVEL));
  out_append("\nArcSize: ");
  out_unsigned(get_u16(node + NODE_ARC_SIZE));
  out_append("K\n");
  out_field("GrAvail: ", available_groups(node));

  out_append("Areas:\n");
  const uint16_t area_total = area_count();
  for (uint32_t position : subscribed_areas(node + NODE_AREA_BITS, areas))
    out_append(areas.name_lines.get(position, area_total, [position](std::string& texts) {
      // A damaged file may leave a name without its NUL: it ends with its field.
      texts += "  ";
      append_shown(texts, field_text(area_record(position) + AREA_NAME, AREA_NAME_WIDTH));
      texts += '\n';
    }));
}

JsonObject node_report_json(const uint8_t* node, AreaNumberIndex& areas) {
  // The fields of the record first: in the small build, reading the areas'
  // records may replace the record that `node` points into.
  JsonObject report;
  const std::string address = address_text(read_address(node + NODE_ADDRESS));
  report["address"] = address;
  report["arc_dest"] = address;
  report["sysop"] = utf8_text(field_text(node + NODE_SYSOP_NAME, SYSOP_NAME_WIDTH));
  report["passive"] = (node[NODE_FLAGS] & NODE_PASSIVE) != 0;
  report["arc_mode"] = arc_mode_text(node[NODE_ARC_ATTR]);
  report["direct"] = (node[NODE_ARC_ATTR] & ARC_DIRECT) != 0;
  report["password"] = utf8_text(field_text(node + NODE_PASSWORD, PASSWORD_WIDTH));
  report["pkt_password"] = utf8_text(field_text(node + NODE_PKT_PASSWORD, PASSWORD_WIDTH));
  report["my_aka"] = address_text(own_aka(node));
  report["packer"] = utf8_text(packer_of(node));
  report["security_level"] = get_u16(node + NODE_SECURITY_LEVEL);
  report["arc_size_kb"] = get_u16(node + NODE_ARC_SIZE);
  JsonObject groups = JsonObject::array();
  for (char letter : available_groups(node)) groups.push_back(std::string(1, letter));
  report["groups_available"] = std::move(groups);

  const uint16_t area_total = area_count();
  JsonObject names = JsonObject::array();
  for (uint32_t position : subscribed_areas(node + NODE_AREA_BITS, areas))
    names.push_back(areas.name_lines.get(position, area_total, [position](std::string& texts) {
      append_utf8(texts, field_text(area_record(position) + AREA_NAME, AREA_NAME_WIDTH));
    }));
  report["areas"] = std::move(names);
  return report;
}
