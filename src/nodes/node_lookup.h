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

// Finds the first node record whose address is exactly `address`, field by
// field: the one FastEcho itself uses. Returns 0 with `index` set, or 1.
int find_node(const FtnAddress& address, uint32_t& index);

// Checks the address masks typed on the command line (words beginning with "@"
// name lists and are read later) before the configuration is loaded: a mask
// with a number above 65535 names no node and is refused with
// "%s is not valid FTN-address mask!". Returns 0, or 1 after the message.
int check_typed_masks(int count, char** words);
