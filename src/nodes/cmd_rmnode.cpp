// rmnode: deletes the nodes that match address masks ("all" for every node), with their subscriptions.
#include "nodes/node_commands.h"

#include "addr/address.h"
#include "args/mask_cursor.h"
#include "base/ascii.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "nodes/node_lookup.h"
#include "store/config_store.h"

#include <cstdint>
#include <vector>

int cmd_rmnode(ConfigSession& session, int count, char** masks) {
  const int checked = check_typed_masks(count, masks);
  if (checked != 0) return checked;
  MaskCursor mask_cursor = make_mask_cursor(count, masks);
  const int opened = session.open();
  if (opened != 0) return opened;

  // The masks only mark the doomed records; one pass of the store closes all the
  // gaps at the end. Removing each record as it is found and searching again from
  // the table start would move the rest of the file once per record, which is
  // quadratic for "all" on a large node table. A record marked by an earlier mask
  // counts as gone for the later ones, exactly as if it had been removed at once.
  std::vector<bool> doomed(node_count(), false);
  bool removed_any = false;
  const FtnAddress main = main_address();

  while (const char* typed = next_mask(mask_cursor)) {
    const char* mask_text = equals_ignore_case(typed, "all") ? "*" : typed;
    AddressMask mask;
    if (parse_mask(mask_text, main, mask) != ParseResult::ok) {
      err_line("%s is not valid FTN-address mask!", mask_text);
      continue;
    }
    bool marked = false;
    NodeCursor cursor;
    while (find_next_node(cursor, mask) == 0) {
      const size_t index = static_cast<size_t>(cursor.index);
      if (doomed[index]) continue;
      doomed[index] = true;
      marked = true;
    }
    if (!marked) {
      out_line("No such user %s!", mask_text);
      continue;
    }
    removed_any = true;
  }

  if (!removed_any) {
    out_line("No changes made");
    return EXIT_OK;
  }
  remove_nodes(doomed);
  return EXIT_OK;
}
