// check config on the header and the extension blocks: counts that do not
// match their blocks, and the node positions and texts inside the blocks.
#include "checks/config_findings.h"

#include "addr/bitset.h"
#include "addr/groups.h"
#include "base/bytes.h"
#include "base/message.h"
#include "store/config_store.h"
#include "store/layout.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

// FastEcho writes each of these blocks with exactly its header count of
// records; anything else means one of the two is wrong.
uint32_t check_block_count(BlockBytes block, unsigned count, size_t record_size, const char* what,
                           const char* records, size_t offset) {
  if (!block.present()) {
    if (count == 0) return 0;
    report_finding({"header"}, "The count of %s at offset %zu is %u, but there is no %s block", records, offset, count,
                   what);
    return 1;
  }
  if (static_cast<size_t>(count) * record_size == block.size) return 0;
  report_finding({"header"}, "The count of %s at offset %zu is %u, but the %s block holds %zu bytes, at %zu bytes each",
                 records, offset, count, what, block.size, record_size);
  return 1;
}

uint32_t check_forward_records(BlockBytes block, unsigned count) {
  uint32_t found = 0;
  const uint32_t nodes = node_count();
  // Only records that the block really holds can be looked at.
  const size_t records = std::min<size_t>(count, block.size / FORWARD_RECORD_SIZE);
  for (size_t i = 0; i < records; ++i) {
    const uint8_t* record = block.data + i * FORWARD_RECORD_SIZE;
    const std::string_view file_name = field_text(record + FORWARD_REQUEST_FILE, FORWARD_REQUEST_FILE_WIDTH);
    const std::string file = finding_text(file_name);
    const FindingPlace place{"forward_areafix", static_cast<uint32_t>(i)};
    const unsigned uplink = get_u16(record + FORWARD_UPLINK);
    if (uplink >= nodes) {
      report_finding(
          place,
          "Forward AreaFix record %zu (request file %s): uplink node position %u, but the node table holds %u nodes", i,
          file.c_str(), uplink, nodes);
      ++found;
    }
    if (file_name.size() == FORWARD_REQUEST_FILE_WIDTH) {
      report_finding(place, "Forward AreaFix record %zu: the request file name has no NUL", i);
      ++found;
    }
  }
  return found;
}

uint32_t check_group_entries(BlockBytes block, unsigned count, unsigned entry_size) {
  if (entry_size < GROUP_DEFAULT_MIN_SIZE) return 0;  // reported with the counts; no entry can be read
  uint32_t found = 0;
  const uint32_t nodes = node_count();
  const size_t entries = std::min<size_t>(count, block.size / entry_size);
  const size_t bit_bytes = entry_size - GROUP_DEFAULT_NODE_BITS;
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* entry = block.data + i * entry_size;
    const unsigned group = entry[GROUP_DEFAULT_GROUP];
    const FindingPlace place{"group_defaults", static_cast<uint32_t>(i)};
    if (group >= GROUP_COUNT) {
      report_finding(place, "Group defaults entry %zu: group %u is not a group (0 to 31)", i, group);
      ++found;
    }
    // A default link to a node that does not exist would be set on every new
    // area of the group.
    NumberList beyond;
    for_each_set_bit(entry + GROUP_DEFAULT_NODE_BITS, bit_bytes, static_cast<uint32_t>(bit_bytes * 8),
                     [&](uint32_t position) {
                       if (position >= nodes) beyond.add(position);
                     });
    if (!beyond.empty()) {
      report_finding(place, "Group defaults entry %zu: default links to node positions beyond the %u nodes: %s", i,
                     nodes, beyond.text().c_str());
      ++found;
    }
    // The template's texts become a new area's texts: each needs its NUL.
    const std::string label = "Group defaults entry " + std::to_string(i) + ", template";
    found += check_texts(entry + GROUP_DEFAULT_TEMPLATE, AREA_TEXTS, std::size(AREA_TEXTS), place, label.c_str());
  }
  return found;
}

}  // namespace

uint32_t check_header_and_blocks() {
  uint32_t found = 0;
  found += check_block_count(aka_block(), aka_count(), AKA_ENTRY_SIZE, "AKA", "AKAs", HDR_AKA_COUNT);
  found += check_block_count(forward_areafix_block(), forward_count(), FORWARD_RECORD_SIZE, "forward-AreaFix",
                             "forward-AreaFix records", HDR_FORWARD_COUNT);
  const unsigned entry_size = group_default_size();
  const BlockBytes groups = group_defaults_block();
  if (groups.present() && group_default_count() != 0 && entry_size < GROUP_DEFAULT_MIN_SIZE) {
    report_finding(
        {"header"},
        "Group defaults entries are %u bytes (offset 4632), too short for the 206 bytes of group and template",
        entry_size);
    ++found;
  } else {
    found += check_block_count(groups, group_default_count(), entry_size, "group-defaults", "group defaults",
                               HDR_GROUP_DEFAULT_COUNT);
  }
  if (node_count() > max_node_count()) {
    report_finding({"header"}, "The node table holds %u nodes, more than the %u of max_node_count (offset 4636)",
                   node_count(), max_node_count());
    ++found;
  }
  if (area_count() > max_areas()) {
    report_finding({"header"}, "The area table holds %u areas, more than the %u of max_areas (offset 4634)",
                   area_count(), max_areas());
    ++found;
  }

  const BlockBytes forwards = forward_areafix_block();
  if (forwards.present()) found += check_forward_records(forwards, forward_count());
  if (groups.present()) found += check_group_entries(groups, group_default_count(), entry_size);
  return found;
}
