#pragma once

#include "addr/address.h"

#include <cstdint>

// A position in the node table: empty (before the first record) or a record.
struct NodeCursor {
  int64_t index = -1;
};

// Finds the next node record after the cursor whose address matches `mask`, in
// table order. Returns 0 and moves the cursor to it, or 1 (cursor unchanged)
// when there is none.
int find_next_node(NodeCursor& cursor, const AddressMask& mask);
