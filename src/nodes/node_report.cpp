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

#include <algorithm>
#include <cstring>
#include <string_view>

AreaNumberIndex index_areas_by_number() {
  AreaNumberIndex index;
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
  return index;
}

namespace {

// The table positions of the areas whose bits are set in the node's area bits, in
// table order. A damaged file may give two areas one number; both are listed, as
// the bit says the node has that number.
void subscribed_areas(const uint8_t* area_bits, AreaNumberIndex& index) {
  std::vector<uint32_t>& found = index.scratch;
  found.clear();
  const uint32_t numbers = static_cast<uint32_t>(index.start.size() - 1);
  bool ordered = true;
  for_each_set_bit(area_bits, area_bit_bytes(), numbers, [&](uint32_t number) {
    for (uint32_t k = index.start[number]; k < index.start[number + 1]; ++k) {
      if (!found.empty() && found.back() > index.positions[k]) ordered = false;
      found.push_back(index.positions[k]);
    }
  });
  if (ordered) return;
  // For a node on most areas a walk over the table costs less than the sort.
  const uint32_t areas = area_count();
  if (found.size() * 16 > areas) {
    found.clear();
    const size_t bit_bytes = area_bit_bytes();
    for (uint32_t i = 0; i < areas; ++i) {
      const uint16_t number = get_u16(area_record(i) + AREA_NUMBER);
      if (bit_fits(bit_bytes, number) && bit_test(area_bits, number)) found.push_back(i);
    }
    return;
  }
  std::sort(found.begin(), found.end());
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

void print_node_report(const uint8_t* node, AreaNumberIndex& areas) {
  const FtnAddress address = read_address(node + NODE_ADDRESS);
  out_line("%s", "");
  out_text("Address: ");
  print_address(address);
  // ArcDest shows the node's own address again, not the arc_dest field, which
  // only addnode ever writes.
  out_text("\nArcDest: ");
  print_address(address);
  out_text("\n");

  // A damaged file may leave a text without its NUL: print it up to the end of
  // its field, never beyond.
  const std::string_view sysop = field_text(node + NODE_SYSOP_NAME, SYSOP_NAME_WIDTH);
  out_line("RealNam: %.*s", static_cast<int>(sysop.size()), sysop.data());
  out_line("Passive: %s", (node[NODE_FLAGS] & NODE_PASSIVE) ? "Yes" : "No");
  const uint8_t arc_attr = node[NODE_ARC_ATTR];
  out_line("ArcAttr: %s%s", arc_mode_text(arc_attr), (arc_attr & ARC_DIRECT) ? "/Direct" : "");
  const std::string_view password = field_text(node + NODE_PASSWORD, PASSWORD_WIDTH);
  out_line("Passwrd: %.*s", static_cast<int>(password.size()), password.data());
  const std::string_view pkt_password = field_text(node + NODE_PKT_PASSWORD, PASSWORD_WIDTH);
  out_line("PktPass: %.*s", static_cast<int>(pkt_password.size()), pkt_password.data());

  // An index at or above aka_count, or one beyond the entries the AKA block
  // really holds, selects no address: shown as 0:0/0 rather than read from
  // outside the block.
  FtnAddress aka = zero_address;
  aka_address(node[NODE_AKA_INDEX], aka);
  out_text("MyAka:   ");
  print_address(aka);
  out_text("\n");

  // Index 15 is FastEcho's "plain packets". Any other index that the packer
  // block does not hold (or a file without that block) names no packer.
  const unsigned packer = packer_index(node[NODE_PACKER]);
  std::string_view packer_text = "PKT";
  if (packer != PACKER_NONE && !packer_name(packer, packer_text)) packer_text = "Unknown";
  out_line("Packer:  %.*s", static_cast<int>(packer_text.size()), packer_text.data());

  out_line("SecLevl: %u", static_cast<unsigned>(get_u16(node + NODE_SECURITY_LEVEL)));
  out_line("ArcSize: %uK", static_cast<unsigned>(get_u16(node + NODE_ARC_SIZE)));

  // GrAvail lists the groups whose bits are clear: the complement of the letters
  // that chnode's "groups" and addnode store. All 32 bits set shows nothing.
  GroupSet groups;
  std::memcpy(groups.bytes, node + NODE_GROUPS, sizeof groups.bytes);
  char available[GROUP_COUNT + 1];
  int length = 0;
  for (int g = 0; g < GROUP_COUNT; ++g)
    if (!group_in(groups, g)) available[length++] = group_letter(g);
  available[length] = 0;
  out_line("GrAvail: %s", available);

  out_line("Areas:");
  subscribed_areas(node + NODE_AREA_BITS, areas);
  for (uint32_t position : areas.scratch) {
    const std::string_view name = field_text(area_record(position) + AREA_NAME, AREA_NAME_WIDTH);
    out_line("  %.*s", static_cast<int>(name.size()), name.data());
  }
}
