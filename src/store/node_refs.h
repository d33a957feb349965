#pragma once

#include "addr/address.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// FastEcho names nodes by their position in the node table in two places
// outside it: the uplink of every forward-AreaFix record (extension block 13)
// and the node bit set behind the template of every group-defaults entry
// (block 6). Removing node records moves every later node down, so these
// references have to move with them, or each would name the node after the one
// it meant.
//
// Pure functions on the bytes of those blocks. The in-memory store edits its
// image with them; a store that streams the file can call them on a block or
// on one forward-AreaFix record at a time.

// The positions of the removed records of a table (nodes, or areas in the
// streaming store) in the table as it was, ascending, each once.
class RemovedPositions {
 public:
  // From removal marks: position i is removed when marks[i] is true.
  static RemovedPositions from_marks(const std::vector<bool>& marks);
  // From positions already ascending and distinct.
  static RemovedPositions from_sorted(std::vector<uint32_t> positions);

  bool empty() const { return positions_.empty(); }
  size_t size() const { return positions_.size(); }
  bool contains(uint32_t position) const;
  // How many removed positions lie below `position`: how far a kept node there
  // moves down.
  uint32_t below(uint32_t position) const;
  const std::vector<uint32_t>& positions() const { return positions_; }

 private:
  std::vector<uint32_t> positions_;
};

// Why a block is left as it is. A damaged block is never edited: guessing at
// its records could only spread the damage.
enum class BlockFaultKind {
  NONE,
  COUNT_BEYOND_BLOCK,    // the header counts more records than the block holds
  ENTRY_BELOW_TEMPLATE,  // a group-defaults entry size below 206 bytes
  UPLINK_BEYOND_NODES,   // a forward-AreaFix uplink at or beyond node_count
};

struct BlockFault {
  BlockFaultKind kind = BlockFaultKind::NONE;
  unsigned count = 0;       // COUNT_BEYOND_BLOCK: the header's count
  size_t room = 0;          // COUNT_BEYOND_BLOCK: whole records the block holds
  unsigned entry_size = 0;  // ENTRY_BELOW_TEMPLATE, and the record size of COUNT_BEYOND_BLOCK
  unsigned record = 0;      // UPLINK_BEYOND_NODES: the record's place in the block
  unsigned uplink = 0;      // UPLINK_BEYOND_NODES: the position it names
  unsigned node_count = 0;  // UPLINK_BEYOND_NODES: the table's length
  bool damaged() const { return kind != BlockFaultKind::NONE; }
};

// A forward-AreaFix record that went with its uplink.
struct CutForward {
  uint32_t uplink = 0;           // the uplink's position in the old table
  FtnAddress uplink_address;     // left zero here; the store, which has the table, fills it in
  std::string request_file;      // the request file's name, up to its NUL
};

// Checks a forward-AreaFix block of `size` bytes for which the header counts
// `count` records, against a table of `node_count` nodes. Returns the first
// fault, or one of kind NONE when the block can be edited. Bytes behind the
// counted records are no fault here: they belong to FastEcho and are kept.
BlockFault check_forward_block(const uint8_t* data, size_t size, unsigned count, uint32_t node_count);

// One 160-byte forward-AreaFix record: true when its uplink is removed, so the
// record goes with it.
bool forward_uplink_removed(const uint8_t* record, const RemovedPositions& removed);
// Lowers the uplink position of a kept record by the removed nodes before it.
void renumber_forward_uplink(uint8_t* record, const RemovedPositions& removed);

// Edits a sound forward-AreaFix block in place (check it first): the records
// of removed uplinks are cut out, the others renumbered and moved together,
// and the bytes behind the `count` records follow them unchanged. Appends the
// cut records to `cut`, in block order, and returns how many there were; the
// block's data now ends `FORWARD_RECORD_SIZE` bytes earlier for each.
unsigned edit_forward_block(uint8_t* data, size_t size, unsigned count, const RemovedPositions& removed,
                            std::vector<CutForward>& cut);

// Checks a group-defaults block of `size` bytes for which the header counts
// `count` entries of `entry_size` bytes. Returns the first fault, or NONE. With
// no entries there is nothing to edit, and so no fault.
BlockFault check_group_defaults(size_t size, unsigned count, unsigned entry_size);

// Takes the bits of the removed positions out of a node bit set of `bytes`
// bytes: every later bit moves down by the removed positions below it, so it
// still names the node it named, and the bits freed at the top are cleared.
// Bits at or beyond the table's end move like the others.
void remove_node_bits(uint8_t* bits, size_t bytes, const RemovedPositions& removed);

// The same for the node bit set of every entry of a sound group-defaults block.
void edit_group_defaults(uint8_t* data, unsigned count, unsigned entry_size, const RemovedPositions& removed);
