// disable / enable: makes one node passive (FastEcho sends it no mail) or active again.
#include "nodes/node_commands.h"

#include "base/exit_codes.h"
#include "base/message.h"
#include "nodes/node_record.h"
#include "nodes/node_target.h"
#include "store/config_store.h"

#include <cstdint>

int cmd_set_passive(char* node, int passive) {
  uint32_t index = 0;
  const int opened = open_target_node(node, "No such user", index);
  if (opened != 0) return opened;

  uint8_t* record = node_record(index);
  const uint8_t wanted = passive ? NODE_PASSIVE : 0;
  const uint8_t flags = record[NODE_FLAGS];
  if ((flags & NODE_PASSIVE) == wanted) {
    out_line("%s already %s", node, passive ? "passive" : "active");
    release_config();
    return EXIT_OK;
  }
  // Only the passive bit is ours; FastEcho keeps other node options in this byte.
  record[NODE_FLAGS] = static_cast<uint8_t>((flags & ~NODE_PASSIVE) | wanted);
  note_node_changed(index);
  return save_config();
}
