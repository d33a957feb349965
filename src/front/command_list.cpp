// The list of commands: the rows each command file holds, in the order the
// usage text shows them.
#include "front/command_list.h"

#include "areas/area_commands.h"
#include "checks/check_commands.h"
#include "diff/diff_commands.h"
#include "document/document_commands.h"
#include "front/cmd_batch.h"
#include "nodes/node_commands.h"
#include "undo/undo_commands.h"

namespace {

constexpr const CommandRow* COMMAND_ROWS[] = {
    &CHECK_NODE_COMMAND, &CHECK_AREA_COMMAND, &SUBSCRIBE_COMMAND,  &UNSUBSCRIBE_COMMAND, &DISABLE_COMMAND,
    &ENABLE_COMMAND,     &CHAREA_COMMAND,     &CHNODE_COMMAND,     &RMAREA_COMMAND,      &RMNODE_COMMAND,
    &ADDAREA_COMMAND,    &ADDNODE_COMMAND,    &LIST_AREAS_COMMAND, &LIST_NODES_COMMAND,  &CHECK_CONFIG_COMMAND,
    &UNDO_COMMAND,       &BATCH_COMMAND,      &DIFF_COMMAND,       &DUMP_COMMAND,        &LOAD_COMMAND,
    &EDIT_COMMAND,
};

}  // namespace

std::span<const CommandRow* const> command_rows() { return COMMAND_ROWS; }
