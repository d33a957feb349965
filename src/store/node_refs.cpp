// Keeping FastEcho's references to node positions right when node records go.
#include "store/node_refs.h"

#include "addr/bitset.h"
#include "base/bytes.h"
#include "store/layout.h"

#include <algorithm>
#include <cstring>

// Keeps references to node positions valid when node records are removed: the uplinks in
// forward-AreaFix records and the node bit sets in group-defaults entries. The check functions
// only report a fault and the edit functions don't test for one, so a block has to pass its check
// before it is edited. The edits share one RemovedPositions, whose ascending, distinct list lets
// them use binary searches and a single forward pass.
RemovedPositions RemovedPositions::from_marks(const std::vector<bool>& marks) {
  RemovedPositions removed;
  for (uint32_t i = 0; i < marks.size(); ++i)
    if (marks[i]) removed.positions_.push_back(i);
  return removed;
}

RemovedPositions RemovedPositions::from_sorted(std::vector<uint32_t> positions) {
  RemovedPositions removed;
  removed.positions_ = std::move(positions);
  return removed;
}

bool RemovedPositions::contains(uint32_t position) const {
  return std::binary_search(positions_.begin(), positions_.end(), position);
}

uint32_t RemovedPositions::below(uint32_t position) const {
  // Strictly below: with 2 and 5 removed, position 6 gives 2 and becomes 4, while position 5 gives
  // 1 because it doesn't count itself.
  return static_cast<uint32_t>(std::lower_bound(positions_.begin(), positions_.end(), position) - positions_.begin());
}

namespace {

// The fault of a header count of records of `record_size` bytes (not 0) that a
// block of `size` bytes has no room for, or NONE.
BlockFault count_beyond_block(size_t size, unsigned count, unsigned record_size) {
  BlockFault fault;
  // Rounds down, so a partial record at the end of the block gives no room.
  const size_t room = size / record_size;
  if (count > room) {
    fault.kind = BlockFaultKind::COUNT_BEYOND_BLOCK;
    fault.count = count;
    fault.room = room;
    fault.entry_size = record_size;
  }
  return fault;
}

}  // namespace

BlockFault check_forward_block(const uint8_t* data, size_t size, unsigned count, uint32_t node_count) {
  BlockFault fault = count_beyond_block(size, count, FORWARD_RECORD_SIZE);
  // Must come before the loop, which would otherwise read uplinks past the end of the block.
  if (fault.damaged()) return fault;
  for (unsigned i = 0; i < count; ++i) {
    const unsigned uplink = get_u16(data + static_cast<size_t>(i) * FORWARD_RECORD_SIZE + FORWARD_UPLINK);
    if (uplink >= node_count) {
      fault.kind = BlockFaultKind::UPLINK_BEYOND_NODES;
      fault.record = i;
      fault.uplink = uplink;
      fault.node_count = node_count;
      return fault;
    }
  }
  return fault;
}

bool forward_uplink_removed(const uint8_t* record, const RemovedPositions& removed) {
  return removed.contains(get_u16(record + FORWARD_UPLINK));
}

void renumber_forward_uplink(uint8_t* record, const RemovedPositions& removed) {
  const uint16_t uplink = get_u16(record + FORWARD_UPLINK);
  // Meaningful only for a kept uplink, since a removed one would end up naming the node that
  // follows it.
  put_u16(record + FORWARD_UPLINK, static_cast<uint16_t>(uplink - removed.below(uplink)));
}

unsigned edit_forward_block(uint8_t* data, size_t size, unsigned count, const RemovedPositions& removed,
                            std::vector<CutForward>& cut) {
  size_t write = 0;
  unsigned cut_here = 0;
  for (unsigned i = 0; i < count; ++i) {
    uint8_t* record = data + static_cast<size_t>(i) * FORWARD_RECORD_SIZE;
    if (forward_uplink_removed(record, removed)) {
      CutForward gone;
      gone.uplink = get_u16(record + FORWARD_UPLINK);
      gone.request_file = std::string(field_text(record + FORWARD_REQUEST_FILE, FORWARD_REQUEST_FILE_WIDTH));
      cut.push_back(std::move(gone));
      ++cut_here;
      continue;
    }
    renumber_forward_uplink(record, removed);
    // The write offset never passes the record being read, so no unread record is overwritten.
    if (write != static_cast<size_t>(i) * FORWARD_RECORD_SIZE) std::memmove(data + write, record, FORWARD_RECORD_SIZE);
    write += FORWARD_RECORD_SIZE;
  }
  // FastEcho's bytes behind the counted records stay behind them.
  const size_t tail = static_cast<size_t>(count) * FORWARD_RECORD_SIZE;
  // With three records in 500 bytes and the second cut, the third moves from 320 to 160 and the 20
  // bytes at 480 move to 320.
  if (cut_here != 0 && size > tail) std::memmove(data + write, data + tail, size - tail);
  return cut_here;
}

BlockFault check_group_defaults(size_t size, unsigned count, unsigned entry_size) {
  BlockFault fault;
  // Comes first so that an entry size of 0 is no fault when there are no entries.
  if (count == 0) return fault;
  if (entry_size < GROUP_DEFAULT_MIN_SIZE) {
    fault.kind = BlockFaultKind::ENTRY_BELOW_TEMPLATE;
    fault.entry_size = entry_size;
    return fault;
  }
  return count_beyond_block(size, count, entry_size);
}

void remove_node_bits(uint8_t* bits, size_t bytes, const RemovedPositions& removed) {
  const std::vector<uint32_t>& gone = removed.positions();
  const uint64_t total = static_cast<uint64_t>(bytes) * 8;
  // The list ascends, so if its first position is past the bit set, all of them are.
  if (gone.empty() || gone.front() >= total) return;
  // Bits below the first removed position keep their places.
  uint64_t write = gone.front();
  size_t next_gone = 0;
  for (uint64_t read = gone.front(); read < total; ++read) {
    // One cursor is enough because the positions ascend without repeats; a duplicate would stall
    // it and keep later removed bits.
    if (next_gone < gone.size() && gone[next_gone] == read) {
      ++next_gone;
      continue;
    }
    const uint32_t from = static_cast<uint32_t>(read);
    const uint32_t to = static_cast<uint32_t>(write);
    if (bit_test(bits, from))
      bit_set(bits, to);
    else
      bit_clear(bits, to);
    ++write;
  }
  // With 2 and 5 removed from one byte, bits 3, 4, 6 and 7 move to 2, 3, 4 and 5; bits 6 and 7
  // still hold old values and are cleared here.
  for (; write < total; ++write) bit_clear(bits, static_cast<uint32_t>(write));
}

void edit_group_defaults(uint8_t* data, unsigned count, unsigned entry_size, const RemovedPositions& removed) {
  // The bit set fills the rest of the entry, so its length depends on the entry size and not on
  // the node count.
  const size_t bit_bytes = entry_size - GROUP_DEFAULT_NODE_BITS;
  for (unsigned i = 0; i < count; ++i)
    remove_node_bits(data + static_cast<size_t>(i) * entry_size + GROUP_DEFAULT_NODE_BITS, bit_bytes, removed);
}
