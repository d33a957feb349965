// list nodes: one line per node, for a quick look at who is linked and how much they get.
#include "nodes/node_commands.h"

#include "addr/address.h"
#include "addr/bitset.h"
#include "args/mask_cursor.h"
#include "base/bytes.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "nodes/node_lookup.h"
#include "nodes/node_report.h"
#include "store/config_store.h"
#include "store/node_layout.h"
#include "text/code_page.h"
#include "text/json_report.h"

#include <optional>
#include <string>
#include <string_view>

namespace {

// The columns, one blank between them: the address padded to 23 characters,
// the longest one there is ("65535:65535/65535.65535"); "active" or "passive"
// padded to 7; the number of areas right-aligned in 5 digits (an area table
// holds at most 65535 records); the sysop's name. A node without a sysop name
// ends after its count, with no blank behind it.
static_assert(ADDRESS_TEXT_SIZE == 23 + 1, "the address column fits the longest address");

// The areas the node is subscribed to: the areas of the table whose number
// has its bit set, as check node lists them (two areas that a damaged file
// gives one number count twice there too).
unsigned subscribed_count(const uint8_t* node, const AreaNumberIndex& areas) {
  unsigned count = 0;
  const uint32_t numbers = static_cast<uint32_t>(areas.start.size() - 1);
  for_each_set_bit(node + NODE_AREA_BITS, area_bit_bytes(), numbers,
                   [&](uint32_t number) { count += areas.start[number + 1] - areas.start[number]; });
  return count;
}

void print_node_line(const uint8_t* node, const AreaNumberIndex& areas) {
  char address[ADDRESS_TEXT_SIZE];
  format_address(read_address(node + NODE_ADDRESS), address);
  const char* state = (node[NODE_FLAGS] & NODE_PASSIVE) ? "passive" : "active";
  const unsigned count = subscribed_count(node, areas);
  const std::string sysop = shown_text(field_text(node + NODE_SYSOP_NAME, SYSOP_NAME_WIDTH));
  if (sysop.empty()) {
    out_line("%-23s %-7s %5u", address, state, count);
  } else {
    out_line("%-23s %-7s %5u %s", address, state, count, sysop.c_str());
  }
}

// The line's values as an object of the JSON form: "address", "passive",
// "area_count" and "sysop" (UTF-8). Not "areas": in every report that is a
// list of names.
JsonObject node_line_json(const uint8_t* node, const AreaNumberIndex& areas) {
  char address[ADDRESS_TEXT_SIZE];
  format_address(read_address(node + NODE_ADDRESS), address);
  JsonObject line;
  line["address"] = address;
  line["passive"] = (node[NODE_FLAGS] & NODE_PASSIVE) != 0;
  line["area_count"] = subscribed_count(node, areas);
  line["sysop"] = utf8_text(field_text(node + NODE_SYSOP_NAME, SYSOP_NAME_WIDTH));
  return line;
}

int check(CommandWords& masks) { return check_typed_masks(masks.count, masks.words); }

int run(CommandWords& masks, ConfigSession&) {
  // Without masks every node is listed, as with the mask "all".
  char every_node[] = "*";
  char* all_masks[] = {every_node};
  MaskCursor every = make_mask_cursor(1, all_masks);
  MaskCursor& cursor = masks.count > 0 ? masks.masks : every;

  std::optional<AreaNumberIndex> areas;
  JsonList json;
  for_each_masked_node(cursor, [&](uint32_t index) {
    if (!areas) areas = index_areas_by_number();
    if (json.active())
      json.add(node_line_json(node_record(index), *areas));
    else
      print_node_line(node_record(index), *areas);
  });
  return EXIT_OK;
}

}  // namespace

constexpr CommandRow LIST_NODES_COMMAND = {
    "list", "nodes", 0, ANY_COUNT, ANY_COUNT, Access::report, "tarvik list nodes [<mask> ...]",
    UsageBlock::later, "", 0, check, run,
};
