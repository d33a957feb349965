// check node: prints everything the configuration holds about the nodes that match address masks.
#include "nodes/node_commands.h"

#include "addr/address.h"
#include "args/mask_cursor.h"
#include "base/ascii.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "nodes/node_lookup.h"
#include "nodes/node_report.h"
#include "store/config_store.h"
#include "text/json_report.h"

#include <optional>

int cmd_check_node(ConfigSession& session, int count, char** masks) {
  const int checked = check_typed_masks(count, masks);
  if (checked != 0) return checked;
  MaskCursor cursor = make_mask_cursor(count, masks);
  const int loaded = session.open();
  if (loaded != 0) return loaded;

  // Built when the first node is reported, once for all masks: each node then
  // costs its own bits and its areas, not a test of every area in the table.
  std::optional<AreaNumberIndex> areas;
  JsonList json;
  const FtnAddress main = main_address();
  while (const char* text = next_mask(cursor)) {
    // "all" is the sysop's word for every node; messages show it as the mask "*".
    if (equals_ignore_case(text, "all")) text = "*";
    AddressMask mask;
    if (parse_mask(text, main, mask) != ParseResult::ok) {
      err_line("%s is not valid FTN-address mask!", text);
      continue;
    }
    // Each mask is reported on its own, so a node that two masks match appears twice.
    bool found = false;
    NodeCursor node;
    while (find_next_node(node, mask) == 0) {
      if (!areas) areas = index_areas_by_number();
      const uint8_t* record = node_record(static_cast<uint32_t>(node.index));
      if (json.active())
        json.add(node_report_json(record, *areas));
      else
        print_node_report(record, *areas);
      found = true;
    }
    // The JSON document holds records only: the line goes to standard error.
    if (found) continue;
    if (json.active())
      err_line("No such user %s", text);
    else
      out_line("No such user %s", text);
  }
  return EXIT_OK;
}
