// The store's tables as the commands see them: records read, taken for change
// and added, the edits of whole tables, and the entries of the extension
// blocks looked up by index without ever reading past a block. Every change is
// judged by the file that the save leaves, against the fixture writer's bytes
// with the one change applied, and by what the store reads back before it.
#include "fecfg/fixture.h"
#include "harness/expect.h"
#include "store/config_store.h"
#include "store/contract/store_under_test.h"
#include "store/store_test_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace storetest;

// A record is 95 fixed bytes followed by 13 bytes of area bits, which gives bits for areas 0 to
// 103. The tests reach the bit of area 0 by adding 95 to a record's start.
constexpr uint16_t NODE_SIZE = 95 + 13;  // an odd size, so strides show
// Length of one entry in the packer block. Entry i starts at i * 74, and a name that has no NUL
// fills all 74 bytes.
constexpr size_t PACKER_ENTRY = 74;
// Offset of the area template inside a group defaults entry. An entry has to hold this many bytes
// plus a whole area record, which is why the cases below treat 206 as enough and 205 as too small.
constexpr size_t TEMPLATE_AT = 16;

// The packer block type follows the store linked into this binary, so the same tables can be
// tested against both builds.
fixture::Config table_config(size_t nodes, size_t areas) {
  fixture::Config config = numbered_config(nodes, areas, NODE_SIZE);
  config.packer_block_type = expected_packer_block_type();
  return config;
}

// Copies the range without checking it, so at + length must not exceed the size of `bytes`.
std::vector<uint8_t> slice(const std::vector<uint8_t>& bytes, size_t at, size_t length) {
  return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                              bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
}
// A null record gives an empty vector, so a comparison with expected bytes fails with a readable
// difference instead of reading through the null pointer.
std::vector<uint8_t> record_bytes(const uint8_t* record, size_t length) {
  return record == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(record, record + length);
}

// `bytes` with the doomed records of the table that runs from `table` to the
// end (records of `size` bytes) left out.
std::vector<uint8_t> without_records(const std::vector<uint8_t>& bytes, size_t table, size_t size,
                                     const std::vector<bool>& doomed) {
  // Everything before the table is copied as it is, the record counts in the header included, so
  // the caller has to put the new count itself. Since the loop runs to the end of `bytes`, a node
  // table must be passed with the area table already cut off, or areas would be counted as nodes.
  std::vector<uint8_t> out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(table));
  size_t count = 0;
  for (size_t at = table; at < bytes.size(); at += size, ++count) {
    // A last record shorter than `size` is taken up to the end of the bytes and not beyond.
    size_t end = std::min(at + size, bytes.size());
    // Records past the end of `doomed` are kept: {false, true} over five records drops only the
    // second.
    if (count < doomed.size() && doomed[count]) continue;
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return out;
}

// The editing tests share one sequence: load_for_edit, the edits, holds_records for what the store
// reads back before the save, then saved() for the file. Where a test has several rounds, each
// starts with a new load, so no edit carries over to the next.
class ConfigTables : public StoreTest {};

TEST_F(ConfigTables, AppendNodeMovesTheAreaTableUp) {
  const std::vector<uint8_t> old = fixture::build(table_config(2, 3));
  ASSERT_TRUE(load_for_edit(old));
  // Taken from the old bytes, because the new node goes exactly where the area table used to
  // start. The three areas then move up by one node record, 108 bytes.
  const size_t old_area_table = area_table_of(old);

  uint8_t* record = append_node();
  ASSERT_NE(record, nullptr);
  // Appending counts as a change by itself, before the command has written anything into the
  // record.
  EXPECT_TRUE(config_changed());
  // The new record comes zeroed; what the command writes there is saved.
  EXPECT_EQ(record_bytes(record, NODE_SIZE), std::vector<uint8_t>(NODE_SIZE, 0));
  // The first and the last byte are marked, so a record saved one byte short or shifted shows in
  // the comparison.
  record[0] = 0x4E;
  record[NODE_SIZE - 1] = 0x7E;
  std::vector<uint8_t> added(NODE_SIZE, 0);
  added.front() = 0x4E;
  added.back() = 0x7E;
  std::vector<uint8_t> expected = old;
  expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(old_area_table), added.begin(), added.end());
  put16(expected, H_NODE_COUNT, 3);

  EXPECT_EQ(node_count(), 3);
  // The new node has the index that was the count before, 2. Reading it must show the bytes
  // written through the pointer that append_node returned.
  EXPECT_EQ(record_bytes(node_record(2), NODE_SIZE), added);
  EXPECT_TRUE(holds_records(expected));
  EXPECT_TRUE(expect::bytes_equal(expected, saved()));
}

TEST_F(ConfigTables, AppendAreaAddsAZeroedRecordAtTheEnd) {
  const std::vector<uint8_t> old = fixture::build(table_config(2, 3));
  ASSERT_TRUE(load_for_edit(old));
  uint8_t* record = append_area();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record_bytes(record, AREA), std::vector<uint8_t>(AREA, 0));
  record[1] = 'N';
  std::vector<uint8_t> expected = old;
  expected.insert(expected.end(), AREA, 0);
  // The area table is the last thing in the file, so the new record starts at old.size() and its
  // byte 1 lies at old.size() + 1.
  expected[old.size() + 1] = 'N';
  put16(expected, H_AREA_COUNT, 4);
  EXPECT_EQ(area_count(), 4);
  EXPECT_TRUE(holds_records(expected));
  EXPECT_TRUE(expect::bytes_equal(expected, saved()));
}

// A record taken for change is the record itself: the command's bytes are read
// back and saved, taking it again keeps them, and a record only read changes
// nothing, so nothing is saved.
TEST_F(ConfigTables, RecordsTakenForChangeAreSaved) {
  const std::vector<uint8_t> old = fixture::build(table_config(3, 3));
  // Offsets in the file of the records changed below. They stay valid for the expected bytes
  // because nothing is added or removed in this test.
  const size_t node1 = node_table_of(old) + NODE_SIZE;
  const size_t area2 = area_table_of(old) + 2 * AREA;

  // The first round only reads. holds_records goes through the records, and that must neither mark
  // the configuration as changed nor alter the file.
  ASSERT_TRUE(load_for_edit(old));
  EXPECT_TRUE(holds_records(old));
  EXPECT_FALSE(config_changed());
  EXPECT_TRUE(expect::bytes_equal(old, saved()));

  ASSERT_TRUE(load_for_edit(old));
  uint8_t* node = change_node(1);
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(config_changed());
  // The record starts out with the file's bytes, so a command may change single fields and leave
  // the others alone.
  EXPECT_EQ(record_bytes(node, NODE_SIZE), slice(old, node1, NODE_SIZE));
  node[10] = 0xA1;
  // The neighbouring record must not see the change, as it would if the record's position were
  // computed with a wrong size.
  EXPECT_EQ(node_record(0)[10], old[node_table_of(old) + 10]);
  // Taking the same node again must not fetch its old bytes from the file, which would lose the
  // 0xA1 written before.
  node = change_node(1);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node[10], 0xA1);
  node[NODE_SIZE - 1] = 0xA2;
  // A node and an area are both held changed in one session, and the save has to bring out both.
  uint8_t* area = change_area(2);
  ASSERT_NE(area, nullptr);
  area[0] = 0xB1;
  area[AREA - 1] = 0xB2;

  std::vector<uint8_t> expected = old;
  expected[node1 + 10] = 0xA1;
  expected[node1 + NODE_SIZE - 1] = 0xA2;
  expected[area2] = 0xB1;
  expected[area2 + AREA - 1] = 0xB2;
  EXPECT_TRUE(holds_records(expected));
  EXPECT_TRUE(expect::bytes_equal(expected, saved()));
}

TEST_F(ConfigTables, RemoveKeepsTheOrderAndEveryOtherByte) {
  struct Case {
    const char* name;
    bool nodes;  // remove from the node table, else from the area table
    // By position in the table. The list may be shorter than the table, and the records it doesn't
    // reach stay.
    std::vector<bool> doomed;
  };
  const std::vector<Case> cases = {
      {"nodes: none", true, {false, false, false, false, false}},
      {"nodes: first and third", true, {true, false, true, false, false}},
      {"nodes: the last two", true, {false, false, false, true, true}},
      {"nodes: all", true, {true, true, true, true, true}},
      {"nodes: a short list leaves the rest", true, {false, true}},
      {"areas: second and fourth", false, {false, true, false, true}},
      {"areas: first", false, {true, false, false, false}},
      {"areas: all", false, {true, true, true, true}},
  };
  const std::vector<uint8_t> old = fixture::build(table_config(5, 4));
  const size_t node_table = node_table_of(old);
  const size_t area_table = area_table_of(old);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(load_for_edit(old));
    size_t removed = 0;
    // Counts the marks, not the length of the list, so the short list {false, true} gives 1 and a
    // node count of 5 - 1 = 4.
    for (bool d : c.doomed) removed += d ? 1 : 0;
    std::vector<uint8_t> expected;
    if (c.nodes) {
      // Cut at the area table so that without_records steps through node records only. The areas
      // are put back behind the remaining nodes afterwards.
      std::vector<uint8_t> nodes_only(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(area_table));
      expected = without_records(nodes_only, node_table, NODE_SIZE, c.doomed);
      expected.insert(expected.end(), old.begin() + static_cast<std::ptrdiff_t>(area_table), old.end());
      put16(expected, H_NODE_COUNT, static_cast<uint16_t>(5 - removed));
      const NodeRemoval removal = remove_nodes(c.doomed);
      // None of these removals may report a forward that was cut, not even the one that takes all
      // the nodes.
      EXPECT_TRUE(removal.cut_forwards.empty());
    } else {
      // The area table runs to the end of the file, so the old bytes can be passed whole here.
      expected = without_records(old, area_table, AREA, c.doomed);
      put16(expected, H_AREA_COUNT, static_cast<uint16_t>(4 - removed));
      remove_areas(c.doomed);
    }
    // A list that marks no record leaves the configuration unchanged, although remove_nodes was
    // called.
    EXPECT_EQ(config_changed(), removed > 0);
    EXPECT_TRUE(holds_records(expected));
    EXPECT_TRUE(expect::bytes_equal(expected, saved()));
  }
}

// The removed numbers go from every node's area bits and nothing else changes:
// words of 8 bytes and the short last word of a 13-byte set, a list of numbers
// shorter or longer than the nodes' bits, and numbers no node has.
TEST_F(ConfigTables, ClearSubscriptionsClearsOnlyTheRemovedBits) {
  struct Case {
    const char* name;
    size_t bytes;  // length of the numbers' bit set
    std::vector<uint16_t> numbers;
  };
  const Case cases[] = {
      {"none", 13, {}},
      {"first word and last word", 13, {0, 7, 63, 64, 95, 103}},
      {"one in the middle", 13, {40}},
      {"a short set", 2, {3, 9}},
      {"bits beyond the nodes' are ignored", 16, {100, 104, 127}},
      {"numbers no node has", 13, {1, 2, 70}},
  };
  fixture::Config config = table_config(4, 0);
  // The numbers lie on both sides of the edges: 7 and 8 at a byte's end, 63 and 64 at the end of
  // the 8-byte word, and 103 as the last bit of the 13 bytes.
  config.nodes[0].areas = {0, 3, 7, 8, 9, 40, 63, 64, 95, 100, 103};
  config.nodes[1].areas = {3, 40};
  config.nodes[3].areas = {63, 64, 65, 103};
  const std::vector<uint8_t> old = fixture::build(config);
  const size_t node_table = node_table_of(old);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(load_for_edit(old));
    std::vector<uint8_t> numbers(c.bytes, 0);
    // Area n is bit 0x80 >> (n % 8) of byte n / 8, highest bit first. Area 40 is 0x80 in byte 5,
    // and area 103 is 0x01 in byte 12.
    for (uint16_t n : c.numbers) numbers.at(n / 8) |= static_cast<uint8_t>(0x80 >> (n % 8));
    std::vector<uint8_t> expected = old;
    bool changes = false;
    // The shorter of the two lengths limits the inner loop. A 2-byte set touches only the first
    // two bytes of a node's bits, and bytes 13 to 15 of a 16-byte set are skipped because they
    // would fall into the record that follows.
    for (size_t node = 0; node < 4; ++node)
      for (size_t k = 0; k < std::min<size_t>(c.bytes, 13); ++k) {
        uint8_t& byte = expected.at(node_table + node * NODE_SIZE + 95 + k);
        // Only a bit that was really set makes a change. Clearing numbers that no node has must
        // leave config_changed() false.
        if ((byte & numbers[k]) != 0) changes = true;
        byte = static_cast<uint8_t>(byte & ~numbers[k]);
      }
    clear_subscriptions(numbers);
    EXPECT_EQ(config_changed(), changes);
    EXPECT_TRUE(holds_records(expected));
    EXPECT_TRUE(expect::bytes_equal(expected, saved()));
  }
}

// A node taken for change, before or after the clearing, keeps both the
// clearing and the command's own change, as it is read and as it is saved.
TEST_F(ConfigTables, ClearSubscriptionsAndChangeANode) {
  fixture::Config config = table_config(2, 0);
  config.nodes[0].areas = {3, 40};
  config.nodes[1].areas = {3};
  const std::vector<uint8_t> old = fixture::build(config);
  const size_t node0 = node_table_of(old);
  std::vector<uint8_t> expected = old;
  expected[node0 + 10] = 0xC3;
  // Area 3 was the only one in this byte, so it becomes 0. Area 40 is in byte 95 + 5 and must
  // survive.
  expected[node0 + 95] = 0;
  // Node 1 is never taken for change, yet its bit has to go as well.
  expected[node0 + NODE_SIZE + 95] = 0;
  std::vector<uint8_t> numbers(13, 0);
  numbers[0] = 0x10;  // area 3
  // The two orders ask different things of the store: after a clearing, change_node must hand out
  // the record already cleared, and after a change, the clearing must reach the record that was
  // handed out.
  for (bool change_first : {false, true}) {
    SCOPED_TRACE(change_first ? "changed, then cleared" : "cleared, then changed");
    ASSERT_TRUE(load_for_edit(old));
    if (!change_first) clear_subscriptions(numbers);
    uint8_t* node = change_node(0);
    ASSERT_NE(node, nullptr);
    node[10] = 0xC3;
    if (change_first) clear_subscriptions(numbers);
    EXPECT_TRUE(holds_records(expected));
    EXPECT_TRUE(expect::bytes_equal(expected, saved()));
  }
}

// The edit of selected areas by their present positions, also after areas
// went; an empty selection changes nothing.
TEST_F(ConfigTables, EditAreasChangesTheSelectedOnes) {
  struct Case {
    const char* name;
    std::vector<bool> removed;   // before the edit
    std::vector<bool> selected;  // by position after the removal
  };
  const std::vector<Case> cases = {
      {"none selected", {}, {false, false, false, false}},
      {"second and fourth", {}, {false, true, false, true}},
      {"a short selection, the last left out", {}, {true, true, true}},
      {"a long selection", {}, {true, false, false, false, true, true}},
      {"after the first went, positions count from the second", {true}, {false, true, true}},
  };
  const std::vector<uint8_t> old = fixture::build(table_config(2, 4));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(load_for_edit(old));
    std::vector<uint8_t> expected = old;
    if (!c.removed.empty()) {
      // Removing comes before the edit, so the selection counts the areas that are left. With the
      // first of four gone, {false, true, true} selects what were the third and fourth areas.
      remove_areas(c.removed);
      expected = without_records(old, area_table_of(old), AREA, c.removed);
      // The count is the store's own after the removal, and it also bounds the loop over the
      // selection below.
      put16(expected, H_AREA_COUNT, area_count());
    }
    bool any = false;
    // The loop ends with the shorter of selection and table: a selection of six over four areas
    // can change only the first four, and one of three leaves the fourth alone.
    for (size_t i = 0; i < c.selected.size() && i < area_count(); ++i) {
      if (!c.selected[i]) continue;
      any = true;
      expected[area_table_of(expected) + i * AREA + 2] = 0xE2;
      expected[area_table_of(expected) + i * AREA + AREA - 1] = 0xEF;
    }
    // The callback gets a selected record and changes it in place. Byte 2 and the last byte are
    // written, so a wrong stride or a record cut short shows.
    edit_areas(c.selected, [](uint8_t* record) {
      record[2] = 0xE2;
      record[AREA - 1] = 0xEF;
    });
    // A removal alone already counts as a change, so the flag depends on the selection only in the
    // cases without one.
    EXPECT_EQ(config_changed(), any || !c.removed.empty());
    EXPECT_TRUE(holds_records(expected));
    EXPECT_TRUE(expect::bytes_equal(expected, saved()));
  }
}

// An area taken for change, before or after the edit of selected areas, keeps
// both the command's change and the edit.
TEST_F(ConfigTables, ChangeAnAreaAndEditAreas) {
  const std::vector<uint8_t> old = fixture::build(table_config(1, 3));
  const size_t area1 = area_table_of(old) + AREA;
  std::vector<uint8_t> expected = old;
  // The edit and the command write different bytes, 2 and 5, so the result is the same in both
  // orders and a lost write can be told from an overwritten one.
  expected[area1 + 2] = 0xE2;
  expected[area1 + 5] = 0xC5;
  const auto edit = [](uint8_t* record) { record[2] = 0xE2; };
  for (bool change_first : {false, true}) {
    SCOPED_TRACE(change_first ? "changed, then edited" : "edited, then changed");
    ASSERT_TRUE(load_for_edit(old));
    // Edited first, the area must come from change_area with the edit in it. Changed first, the
    // edit must be applied to the record already taken, or the save would lose one of the two.
    if (!change_first) edit_areas({false, true, false}, edit);
    uint8_t* area = change_area(1);
    ASSERT_NE(area, nullptr);
    area[5] = 0xC5;
    if (change_first) edit_areas({false, true, false}, edit);
    EXPECT_TRUE(holds_records(expected));
    EXPECT_TRUE(expect::bytes_equal(expected, saved()));
  }
}

TEST_F(ConfigTables, AppendAfterRemove) {
  const std::vector<uint8_t> old = fixture::build(table_config(3, 2));
  ASSERT_TRUE(load_for_edit(old));
  const size_t node_table = node_table_of(old);
  // The removal comes first, so the append has to place its record behind the two nodes that are
  // left and not at the old index 3.
  EXPECT_FALSE(remove_nodes({true, false, false}).forward_fault.damaged());
  ASSERT_NE(append_node(), nullptr);
  ASSERT_NE(append_area(), nullptr);

  // Node 0 gone, a zeroed node after the other two, a zeroed area at the end.
  std::vector<uint8_t> expected(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(node_table));
  // Nodes 1 and 2, from 108 up to 324 bytes into the node table. The old area table starts at that
  // end, which is where the copy after the zeroed node goes on.
  expected.insert(expected.end(), old.begin() + static_cast<std::ptrdiff_t>(node_table + NODE_SIZE),
                  old.begin() + static_cast<std::ptrdiff_t>(node_table + 3 * NODE_SIZE));
  expected.insert(expected.end(), NODE_SIZE, 0);
  expected.insert(expected.end(), old.begin() + static_cast<std::ptrdiff_t>(node_table + 3 * NODE_SIZE), old.end());
  expected.insert(expected.end(), AREA, 0);
  // Only the area count changes, from 2 to 3. The node count is 3 - 1 + 1, the same as before, so
  // the header's old value still holds.
  put16(expected, H_AREA_COUNT, 3);
  EXPECT_TRUE(holds_records(expected));
  EXPECT_TRUE(expect::bytes_equal(expected, saved()));
}

// In each table the index equal to the count is the first one refused. 0xFFFFFFFF is tried for
// areas because a check on index + 1 in 32 bits would wrap to 0 and let it pass.
TEST_F(ConfigTables, RecordsOutsideTheTablesAreNone) {
  ASSERT_TRUE(load_for_edit(fixture::build(table_config(2, 3))));
  EXPECT_NE(node_record(1), nullptr);
  EXPECT_EQ(node_record(2), nullptr);
  EXPECT_NE(area_record(2), nullptr);
  EXPECT_EQ(area_record(3), nullptr);
  EXPECT_EQ(area_record(0xFFFFFFFF), nullptr);
  EXPECT_EQ(change_node(2), nullptr);
  EXPECT_EQ(change_area(3), nullptr);
  EXPECT_EQ(change_area(0xFFFFFFFF), nullptr);
  // Asking for a record that doesn't exist, even for change, must not mark the configuration as
  // changed.
  EXPECT_FALSE(config_changed());
  EXPECT_EQ(area_bit_bytes(), NODE_SIZE - 95u);
}

TEST_F(ConfigTables, AkaAddressStaysInsideTheBlock) {
  struct Case {
    const char* name;
    size_t entries;      // whole entries in the block
    size_t extra_bytes;  // a cut-off entry after them
    // The number of addresses the header claims, set independently of the entries in the block. An
    // index has to be below this count and its entry whole inside the block.
    uint8_t aka_count;
    unsigned index;
    bool found;
  };
  const std::vector<Case> cases = {
      {"last entry in use", 3, 0, 3, 2, true},
      {"index at aka_count", 3, 0, 2, 2, false},
      {"aka_count beyond the block", 2, 0, 5, 2, false},
      {"cut-off entry", 2, 41, 5, 2, false},
      {"huge index", 2, 0, 255, 0xFFFFFFFF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<fixture::Address> akas;
    // Entry i gets the node number 10 + i, so the address found tells which entry was read: index
    // 2 must give 12.
    for (size_t i = 0; i < c.entries; ++i) akas.push_back({2, 5020, static_cast<uint16_t>(10 + i), 0});
    fixture::Block block = fixture::aka_block(akas);
    // With 41 extra bytes the block goes on after its second entry without holding a whole third
    // one, so index 2 is refused although the count of 5 allows it.
    block.data.insert(block.data.end(), c.extra_bytes, 0x33);
    fixture::Config config;
    config.blocks = {block};
    config.aka_count = c.aka_count;
    ASSERT_TRUE(load(fixture::build(config)));
    FtnAddress address;
    ASSERT_EQ(aka_address(c.index, address), c.found);
    if (c.found) {
      EXPECT_EQ(address, (FtnAddress{2, 5020, static_cast<uint16_t>(10 + c.index), 0}));
    }
    // The main address is the first entry, and it is found in each case, also when the index asked
    // for is refused.
    EXPECT_EQ(main_address(), (FtnAddress{2, 5020, 10, 0}));
  }
}

TEST_F(ConfigTables, PackerNameStaysInsideTheBlock) {
  fixture::Block packers = fixture::packer_block({"ZIP", "ARJ"}, expected_packer_block_type());
  // Ten bytes of a third entry that would need 74. Index 2 starts inside the block but doesn't end
  // there, so no name may come from it.
  packers.data.insert(packers.data.end(), 10, 'X');
  // One entry filled to its last byte. The name has to stop after 74 characters, since reading on
  // for a NUL would leave the block.
  fixture::Block unterminated{expected_packer_block_type(), std::vector<uint8_t>(PACKER_ENTRY, 'A')};
  struct Case {
    const char* name;
    std::vector<fixture::Block> extra_blocks;
    unsigned index;
    bool found;
    std::string packer;
  };
  const std::vector<Case> cases = {
      {"second entry", {packers}, 1, true, "ARJ"},
      {"cut-off third entry", {packers}, 2, false, ""},
      {"no packer block", {}, 0, false, ""},
      {"a name without NUL ends with its entry", {unterminated}, 0, true, std::string(PACKER_ENTRY, 'A')},
      // The two builds read different block types; the other one is a
      // foreign block to each.
      {"only the other build's packer block",
       {fixture::packer_block({"ZIP"}, other_packer_block_type())}, 0, false, ""},
      {"the other build's block behind this one's",
       {packers, fixture::packer_block({"RAR"}, other_packer_block_type())}, 0, true, "ZIP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::Config config;
    config.blocks = {fixture::aka_block({{2, 5020, 1, 0}})};
    config.blocks.insert(config.blocks.end(), c.extra_blocks.begin(), c.extra_blocks.end());
    ASSERT_TRUE(load(fixture::build(config)));
    std::string_view name;
    ASSERT_EQ(packer_name(c.index, name), c.found);
    // Looking at the first extra block is enough, because a case that has a packer block of this
    // build lists it first.
    const bool own_block = !c.extra_blocks.empty() && c.extra_blocks[0].type == expected_packer_block_type();
    // A foreign packer block must not count as present, and one behind the store's own must not
    // hide or replace it.
    EXPECT_EQ(packer_block().present(), own_block);
    if (c.found) {
      EXPECT_EQ(name, c.packer);
    }
  }
}

TEST_F(ConfigTables, GroupTemplateOnlyFromAWholeEntry) {
  // The area name is what tells two entries of the same group apart when the template bytes are
  // compared.
  auto entry = [](uint8_t group, const char* area_name) {
    fixture::GroupDefault d;
    d.group = group;
    d.area_template.name = area_name;
    return d;
  };
  struct Case {
    const char* name;
    std::vector<fixture::GroupDefault> entries;
    // The stride from one entry to the next, written to the header as well. With 220 the second
    // template starts at 220 + 16 = 236, which a fixed stride of 206 would miss.
    uint16_t entry_size;
    uint8_t count;
    size_t cut_bytes;  // taken off the end of the block
    uint8_t group;
    int found_entry;   // -1: none
  };
  const std::vector<Case> cases = {
      {"first of two entries", {entry(3, "A"), entry(4, "B")}, 206, 2, 0, 3, 0},
      {"second entry", {entry(3, "A"), entry(4, "B")}, 206, 2, 0, 4, 1},
      {"the first of two with the group", {entry(4, "A"), entry(4, "B")}, 206, 2, 0, 4, 0},
      {"larger entries are stepped over by their size", {entry(1, "A"), entry(2, "B")}, 220, 2, 0, 2, 1},
      {"no entry for the group", {entry(1, "A")}, 206, 1, 0, 2, -1},
      {"count stops before the entry", {entry(1, "A"), entry(2, "B")}, 206, 1, 0, 2, -1},
      {"count beyond the block", {entry(1, "A")}, 206, 9, 0, 2, -1},
      {"matching entry cut off by the block's end", {entry(1, "A"), entry(2, "B")}, 206, 2, 1, 2, -1},
      {"entries too small for a template", {entry(1, "A")}, 205, 1, 0, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::Block block = fixture::group_defaults_block(c.entries, c.entry_size);
    // Cutting one byte from two entries of 206 leaves 411. The second entry still starts at 206
    // and its group can be read, but it is no longer whole and must not be returned.
    block.data.resize(block.data.size() - c.cut_bytes);
    fixture::Config config;
    config.blocks = {fixture::aka_block({{2, 5020, 1, 0}}), block};
    // Size and count come from the case and not from the block's length, so a count of 9 can stand
    // over a single entry and the search has to stop at the block's end.
    config.group_default_size = c.entry_size;
    config.group_default_count = c.count;
    ASSERT_TRUE(load(fixture::build(config)));
    const uint8_t* found = group_template(c.group);
    if (c.found_entry < 0) {
      EXPECT_EQ(found, nullptr);
      continue;
    }
    ASSERT_NE(found, nullptr);
    // The entry's own template bytes (its name tells the entries apart).
    const size_t in_block = static_cast<size_t>(c.found_entry) * c.entry_size + TEMPLATE_AT;
    // The pointer must lead to the template, 16 bytes into the entry, and not to the entry's
    // start. Comparing a whole area record also covers the template's last byte.
    EXPECT_EQ(record_bytes(found, AREA), slice(block.data, in_block, AREA));
  }
}

// Group 0 is asked for, so a store that took a missing block for a zeroed entry would wrongly find
// a match.
TEST_F(ConfigTables, NoGroupDefaultsBlockGivesNoTemplate) {
  ASSERT_TRUE(load(fixture::build(table_config(1, 1))));
  EXPECT_EQ(group_template(0), nullptr);
  EXPECT_FALSE(group_defaults_block().present());
}

}  // namespace
