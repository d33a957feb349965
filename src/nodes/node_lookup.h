#pragma once

#include "addr/address.h"
#include "args/mask_cursor.h"

#include <cstdint>
#include <functional>
#include <optional>

// A position in the node table: empty (before the first record) or a record.
struct NodeCursor {
  int64_t index = -1;
};

// Finds the next node record after the cursor whose address matches `mask`, in
// table order. Returns true and moves the cursor to it, or false (cursor
// unchanged) when there is none.
bool find_next_node(NodeCursor& cursor, const AddressMask& mask);

// The position of the first node record whose address is exactly `address`,
// field by field: the one FastEcho itself uses; nothing when there is none.
std::optional<uint32_t> find_node(const FtnAddress& address);

// Checks the address masks typed on the command line (words beginning with "@"
// name lists and are read later) before the configuration is loaded: a mask
// with a number above 65535 names no node and is refused with
// "%s is not valid FTN-address mask!". Returns 0, or 1 after the message.
int check_typed_masks(int count, char** words);

// Walks the masks of `cursor` the way the node reports take them, mask by mask:
// "all" in any case is "*" (in messages too); a text that is not a mask gets
// "%s is not valid FTN-address mask!" on standard error; a mask that matches
// no node gets "No such user %s" on standard output (on standard error in
// JSON mode). `visit` gets the table position of every node a mask matches, in
// table order, so a node that two masks match is visited twice. Masks are
// completed from the main address.
void for_each_masked_node(MaskCursor& cursor, const std::function<void(uint32_t index)>& visit);
