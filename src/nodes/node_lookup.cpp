// Node lookup: the walk over the node table in table order by address mask.
#include "nodes/node_lookup.h"

#include "nodes/node_record.h"
#include "store/config_store.h"

int find_next_node(NodeCursor& cursor, const AddressMask& mask) {
  const int64_t count = node_count();
  // Table order matters: FastEcho uses the first record of an address, and the
  // reports list nodes in the order the sysop's setup keeps them.
  for (int64_t index = cursor.index < 0 ? 0 : cursor.index + 1; index < count; ++index) {
    const uint8_t* record = node_record(static_cast<uint32_t>(index));
    if (address_matches(read_address(record + NODE_ADDRESS), mask)) {
      cursor.index = index;
      return 0;
    }
  }
  return 1;
}
