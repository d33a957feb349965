// disable / enable: makes one node passive (FastEcho sends it no mail) or active again.
#include "nodes/node_commands.h"

#include "addr/address.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "nodes/node_lookup.h"
#include "nodes/node_record.h"
#include "store/config_store.h"

#include <cstdint>

int cmd_set_passive(char* node, int passive) {
  int result = open_config(false);
  if (result != 0) return result;

  FtnAddress address;
  if (parse_address(node, main_address(), address) != 0) {
    release_config();
    err_line("%s is not valid ftn-address!", node);
    return EXIT_REFUSED;
  }
  // The first record with this address is the one FastEcho itself uses; later
  // duplicates are left alone.
  NodeCursor cursor;
  if (find_next_node(cursor, address) != 0) {
    release_config();
    err_line("No such user");
    return EXIT_REFUSED;
  }

  const uint32_t index = static_cast<uint32_t>(cursor.index);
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
