// check node: prints everything the configuration holds about the nodes that match address masks.
#include "nodes/node_commands.h"

#include "args/mask_cursor.h"
#include "base/exit_codes.h"
#include "nodes/node_lookup.h"
#include "nodes/node_report.h"
#include "store/config_store.h"
#include "text/json_report.h"

#include <optional>

namespace {

int check(CommandWords& masks) { return check_typed_masks(masks.count, masks.words); }

int run(CommandWords& masks, ConfigSession&) {
  MaskCursor& cursor = masks.masks;

  // Built when the first node is reported, once for all masks: each node then
  // costs its own bits and its areas, not a test of every area in the table.
  std::optional<AreaNumberIndex> areas;
  JsonList json;
  for_each_masked_node(cursor, [&](uint32_t index) {
    if (!areas) areas = index_areas_by_number();
    if (json.active())
      json.add(node_report_json(node_record(index), *areas));
    else
      print_node_report(node_record(index), *areas);
  });
  return EXIT_OK;
}

}  // namespace

constexpr CommandRow CHECK_NODE_COMMAND = {
    "check", "node", 1, ANY_COUNT, ANY_COUNT, Access::report, "tarvik check node <mask> [<mask> ...]",
    UsageBlock::original, "a node mask", 0, check, run,
};
