// disable / enable: makes one node passive (FastEcho sends it no mail) or active again.
#include "nodes/node_commands.h"

#include "base/exit_codes.h"
#include "base/message.h"
#include "nodes/node_target.h"
#include "store/config_store.h"
#include "store/node_layout.h"

#include <cstdint>

int cmd_set_passive(ConfigSession& session, char* node, int passive) {
  uint32_t index = 0;
  const int opened = open_target_node(session, node, "No such user", index);
  if (opened != 0) return opened;

  const uint8_t wanted = passive ? NODE_PASSIVE : 0;
  const uint8_t flags = node_record(index)[NODE_FLAGS];
  if ((flags & NODE_PASSIVE) == wanted) {
    out_line("%s already %s", node, passive ? "passive" : "active");
    return EXIT_OK;
  }
  // Only the passive bit is ours; FastEcho keeps other node options in this byte.
  change_node(index)[NODE_FLAGS] = static_cast<uint8_t>((flags & ~NODE_PASSIVE) | wanted);
  session.note_change("%s node %s", passive ? "disable" : "enable", node_address_text(index).c_str());
  return EXIT_OK;
}
