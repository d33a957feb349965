// The editing of FastEcho's references to node positions: node bit sets, the
// forward-AreaFix block and the checks that keep a damaged block untouched.
#include "store/node_refs.h"

#include "fecfg/fixture.h"
#include "harness/expect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// Position 0 is the top bit of byte 0, so position i sits in byte i / 8 under the mask 0x80 >> (i
// % 8): position 9 is 0x40 of byte 1.
std::set<uint32_t> set_bits(const std::vector<uint8_t>& bits) {
  std::set<uint32_t> result;
  for (uint32_t i = 0; i < bits.size() * 8; ++i)
    if (bits[i / 8] & (0x80 >> (i % 8))) result.insert(i);
  return result;
}

// The inverse of set_bits for a set of fixed size. A position at or beyond bytes * 8 makes at()
// throw, so a wrong table entry ends the test instead of writing outside the vector.
std::vector<uint8_t> bits_of(size_t bytes, const std::set<uint32_t>& set) {
  std::vector<uint8_t> bits(bytes, 0);
  for (uint32_t i : set) bits.at(i / 8) = static_cast<uint8_t>(bits.at(i / 8) | (0x80 >> (i % 8)));
  return bits;
}

// from_marks takes one flag per position. below() counts the removed positions strictly smaller
// than the one asked for, so a removed position does not count itself: below(4) is 1, for position
// 1 alone. Position 900 lies past the seven marks and still gets an answer, 3 below and not
// contained.
TEST(RemovedPositions, CountsThePositionsBelow) {
  const RemovedPositions removed = RemovedPositions::from_marks({false, true, false, false, true, true, false});
  EXPECT_EQ(removed.positions(), (std::vector<uint32_t>{1, 4, 5}));
  const struct {
    uint32_t position;
    uint32_t below;
    bool contains;
  } cases[] = {{0, 0, false}, {1, 0, true}, {2, 1, false}, {4, 1, true}, {6, 3, false}, {900, 3, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(removed.below(c.position), c.below) << c.position;
    EXPECT_EQ(removed.contains(c.position), c.contains) << c.position;
  }
}

// Each remaining bit names the node it named before; the freed top bits are clear.
TEST(NodeRefs, RemoveNodeBits) {
  struct Case {
    const char* what;
    size_t bytes;
    std::set<uint32_t> before;
    std::vector<uint32_t> removed;
    std::set<uint32_t> after;
  };
  // A bit that stays moves down by the number of removed positions below it. In the case across a
  // byte, 7 and 8 go, 9 has 1, 7 and 8 below it and becomes 6, 16 becomes 13, and 23, with all
  // four below it, becomes 19.
  const Case cases[] = {
      {"first node", 2, {0, 1, 5, 15}, {0}, {0, 4, 14}},
      {"a middle node", 2, {0, 3, 4, 9}, {3}, {0, 3, 8}},
      {"the last bit", 2, {2, 15}, {15}, {2}},
      {"several, across a byte", 3, {0, 7, 8, 9, 16, 23}, {1, 7, 8, 20}, {0, 6, 13, 19}},
      {"nothing set", 2, {}, {0, 4}, {}},
      {"every bit set", 1, {0, 1, 2, 3, 4, 5, 6, 7}, {2, 5}, {0, 1, 2, 3, 4, 5}},
      {"a removed position beyond the set", 1, {1, 6}, {9}, {1, 6}},
      {"bits below the first removed stay", 4, {0, 1, 2, 30, 31}, {29}, {0, 1, 2, 29, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bits = bits_of(c.bytes, c.before);
    remove_node_bits(bits.data(), bits.size(), RemovedPositions::from_sorted(c.removed));
    EXPECT_EQ(set_bits(bits), c.after);
  }
}

TEST(NodeRefs, EditGroupDefaultsTouchesOnlyTheBitSets) {
  fixture::Area tpl;
  tpl.name = "TEMPLATE";
  // An entry is 206 bytes of area template followed by its node bit set, here 4 bytes for
  // positions 0 to 31.
  const uint16_t entry_size = 206 + 4;
  fixture::Block block = fixture::group_defaults_block(
      {fixture::GroupDefault(0, tpl, {0, 2, 3}), fixture::GroupDefault(1, tpl, {1, 31})}, entry_size);
  // Starting from a copy of the whole block makes the comparison cover the template bytes too;
  // just the two bit sets are overwritten.
  std::vector<uint8_t> expected = block.data;
  // With position 2 removed, {0, 2, 3} loses its 2 and the 3 takes that place, while in {1, 31}
  // only the 31 moves, to 30.
  const std::vector<uint8_t> first = bits_of(4, {0, 2});
  const std::vector<uint8_t> second = bits_of(4, {1, 30});
  std::copy(first.begin(), first.end(), expected.begin() + 206);
  std::copy(second.begin(), second.end(), expected.begin() + entry_size + 206);
  edit_group_defaults(block.data.data(), 2, entry_size, RemovedPositions::from_sorted({2}));
  EXPECT_BYTES_EQ(expected, block.data);
}

TEST(NodeRefs, CheckGroupDefaults) {
  struct Case {
    const char* what;
    size_t size;
    unsigned count, entry_size;
    BlockFaultKind kind;
    size_t room;
  };
  // An entry size of 0 is a fault only once an entry is counted. In the last case 689 bytes hold
  // two whole entries of 230, one byte short of the third, so the room reported is 2.
  const Case cases[] = {
      {"sound", 2 * 230, 2, 230, BlockFaultKind::NONE, 0},
      {"fewer entries counted than held", 2 * 230, 1, 230, BlockFaultKind::NONE, 0},
      {"no entries", 0, 0, 0, BlockFaultKind::NONE, 0},
      {"entry size below the template", 400, 2, 200, BlockFaultKind::ENTRY_BELOW_TEMPLATE, 0},
      {"entry size 0", 400, 1, 0, BlockFaultKind::ENTRY_BELOW_TEMPLATE, 0},
      {"count beyond the block", 2 * 230 + 229, 3, 230, BlockFaultKind::COUNT_BEYOND_BLOCK, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BlockFault fault = check_group_defaults(c.size, c.count, c.entry_size);
    EXPECT_EQ(fault.kind, c.kind);
    if (c.kind == BlockFaultKind::COUNT_BEYOND_BLOCK) {
      EXPECT_EQ(fault.count, c.count);
      EXPECT_EQ(fault.room, c.room);
    }
  }
}

// The records are 160 bytes each, 480 in all, and their uplinks are 0, 4 and 2. Uplink 4 needs a
// node_count of at least 5; with 4 the fault names record 1. With a count of 1 only uplink 0
// matters, so a node_count of 1 is enough.
TEST(NodeRefs, CheckForwardBlock) {
  const fixture::Block block = fixture::forward_areafix_block({{0, "A"}, {4, "B"}, {2, "C"}});
  struct Case {
    const char* what;
    size_t size;
    unsigned count;
    uint32_t node_count;
    BlockFaultKind kind;
    unsigned record, uplink;
  };
  const Case cases[] = {
      {"sound", 480, 3, 5, BlockFaultKind::NONE, 0, 0},
      {"fewer counted: the rest is not looked at", 480, 1, 1, BlockFaultKind::NONE, 0, 0},
      {"uplink at node_count", 480, 3, 4, BlockFaultKind::UPLINK_BEYOND_NODES, 1, 4},
      {"count beyond the block", 479, 3, 5, BlockFaultKind::COUNT_BEYOND_BLOCK, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BlockFault fault = check_forward_block(block.data.data(), c.size, c.count, c.node_count);
    EXPECT_EQ(fault.kind, c.kind);
    if (c.kind == BlockFaultKind::UPLINK_BEYOND_NODES) {
      EXPECT_EQ(fault.record, c.record);
      EXPECT_EQ(fault.uplink, c.uplink);
      EXPECT_EQ(fault.node_count, c.node_count);
    }
    // 479 bytes hold only two whole records.
    if (c.kind == BlockFaultKind::COUNT_BEYOND_BLOCK) {
      EXPECT_EQ(fault.room, 2u);
    }
  }
}

// Records of removed uplinks are cut out with their names reported; the others
// are renumbered and moved together, their own bytes unchanged; the bytes
// behind the counted records follow them.
TEST(NodeRefs, EditForwardBlock) {
  struct Case {
    const char* what;
    std::vector<uint16_t> uplinks;
    std::vector<uint32_t> removed;
    std::vector<int> kept;  // records left, in order
    std::vector<uint16_t> new_uplinks;
  };
  // A removed node without a record still shifts the others: with 1, 3 and 4 removed, uplink 5
  // becomes 2 and 8 becomes 5, though no record names 4. The records need not be in uplink order.
  const Case cases[] = {
      {"an uplink before every record", {3, 5, 8}, {0}, {0, 1, 2}, {2, 4, 7}},
      {"the uplink of the middle record", {3, 5, 8}, {5}, {0, 2}, {3, 7}},
      {"several uplinks, one record each", {3, 5, 8, 1}, {1, 3, 4}, {1, 2}, {2, 5}},
      {"two records of one uplink", {6, 2, 6}, {6}, {1}, {2}},
      {"nodes behind every uplink", {0, 1}, {7, 9}, {0, 1}, {0, 1}},
      {"every record", {2, 3}, {2, 3}, {}, {}},
  };
  // Shorter than a record and not included in the count passed below, so these bytes can only be
  // moved, never read as an uplink.
  const std::vector<uint8_t> tail = {0xA5, 0x5A, 0x11};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<fixture::ForwardAreaFix> records;
    // A different request name in each record makes a wrong survivor or a changed order show up in
    // the comparison.
    for (size_t i = 0; i < c.uplinks.size(); ++i) records.push_back({c.uplinks[i], "REQ" + std::to_string(i)});
    std::vector<uint8_t> data = fixture::forward_areafix_block(records).data;
    const std::vector<uint8_t> old_data = data;
    data.insert(data.end(), tail.begin(), tail.end());

    std::vector<uint8_t> expected;
    for (size_t k = 0; k < c.kept.size(); ++k) {
      // Kept records are taken from the bytes before the edit, and only the first two, the uplink
      // with its low byte first, are replaced.
      auto record = old_data.begin() + c.kept[k] * 160;
      expected.insert(expected.end(), record, record + 160);
      expected[k * 160] = static_cast<uint8_t>(c.new_uplinks[k]);
      expected[k * 160 + 1] = static_cast<uint8_t>(c.new_uplinks[k] >> 8);
    }
    expected.insert(expected.end(), tail.begin(), tail.end());
    std::vector<std::string> expected_cut;
    // Cut records are expected in block order and under their old uplink numbers, not renumbered
    // ones.
    for (size_t i = 0; i < c.uplinks.size(); ++i)
      if (std::find(c.kept.begin(), c.kept.end(), static_cast<int>(i)) == c.kept.end())
        expected_cut.push_back(std::to_string(c.uplinks[i]) + " REQ" + std::to_string(i));

    std::vector<CutForward> cut;
    // The size passed includes the tail, the count does not. The edit works on a bare pointer and
    // cannot shrink the vector, so it returns how many records it cut.
    const unsigned count = edit_forward_block(data.data(), data.size(), static_cast<unsigned>(c.uplinks.size()),
                                              RemovedPositions::from_sorted(c.removed), cut);
    EXPECT_EQ(count, c.uplinks.size() - c.kept.size());
    // Closing the gaps leaves count * 160 surplus bytes at the end, which have to go before the
    // comparison.
    data.resize(data.size() - count * 160);
    EXPECT_BYTES_EQ(expected, data);
    std::vector<std::string> got_cut;
    for (const CutForward& gone : cut) got_cut.push_back(std::to_string(gone.uplink) + " " + gone.request_file);
    EXPECT_EQ(got_cut, expected_cut);
  }
}

}  // namespace
