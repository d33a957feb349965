// rmnode: deletes the nodes that match address masks ("all" for every node), with their subscriptions.
#include "nodes/node_commands.h"

#include "addr/address.h"
#include "args/mask_cursor.h"
#include "base/ascii.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "nodes/node_lookup.h"
#include "nodes/node_target.h"
#include "store/config_store.h"
#include "text/code_page.h"

#include <cstdint>
#include <vector>

namespace {

// A damaged block is left as FastEcho's setup wrote it; the sysop learns which
// one and why, and check config tells the rest.
void warn_forward_block(const BlockFault& fault) {
  if (fault.kind == BlockFaultKind::COUNT_BEYOND_BLOCK) {
    err_line("Forward-AreaFix block damaged (the header counts %u records, the block holds %zu), left as it is!",
             fault.count, fault.room);
  } else if (fault.kind == BlockFaultKind::UPLINK_BEYOND_NODES) {
    err_line("Forward-AreaFix block damaged (record %u names node position %u, the node table holds %u), left as it is!",
             fault.record, fault.uplink, fault.node_count);
  }
}

void warn_group_block(const BlockFault& fault) {
  if (fault.kind == BlockFaultKind::ENTRY_BELOW_TEMPLATE) {
    err_line("Group-defaults block damaged (entry size %u is below 206), left as it is!", fault.entry_size);
  } else if (fault.kind == BlockFaultKind::COUNT_BEYOND_BLOCK) {
    err_line("Group-defaults block damaged (the header counts %u entries, the block holds %zu), left as it is!",
             fault.count, fault.room);
  }
}

int check(CommandWords& masks) { return check_typed_masks(masks.count, masks.words); }

int run(CommandWords& masks, ConfigSession&) {
  MaskCursor& mask_cursor = masks.masks;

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
    while (find_next_node(cursor, mask)) {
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
  const NodeRemoval removal = remove_nodes(doomed);
  warn_forward_block(removal.forward_fault);
  warn_group_block(removal.group_fault);
  // A request file forwarded to a removed uplink would otherwise pass silently
  // to another node; the sysop hears where it went.
  for (const CutForward& gone : removal.cut_forwards) {
    char address[ADDRESS_TEXT_SIZE];
    format_address(gone.uplink_address, address);
    out_line("Forward AreaFix to %s removed, request file %s", address, shown_text(gone.request_file).c_str());
  }
  return EXIT_OK;
}

}  // namespace

constexpr CommandRow RMNODE_COMMAND = {
    "rmnode", nullptr, 1, ANY_COUNT, ANY_COUNT, Access::edit, "tarvik rmnode <mask> [<mask> ...]",
    UsageBlock::original, "a node mask", 0, check, run,
};
