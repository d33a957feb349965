// The loaded image's tables: entries of the extension blocks looked up by index
// without ever reading past a block, and records added and removed with every
// other byte of the configuration kept.
#include "fecfg/fixture.h"
#include "harness/expect.h"
#include "store/image/config_image.h"
#include "store/config_store.h"
#include "store/store_test_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace storetest;

// Each test loads a configuration built by the fixture, makes one or a few store calls, and
// compares the outcome with an expected copy made by plain edits of the old bytes. Offsets follow
// from the file's layout: header, extension area, node table, area table. A change in the node
// table therefore moves the areas, while one in the area table moves nothing before it. The lookup
// tests instead load blocks whose sizes and counts disagree, where an entry must be either found
// whole or not found.
constexpr uint16_t NODE_SIZE = 95 + 13;  // an odd size, so strides show
constexpr size_t AKA_ENTRY = 42;
constexpr size_t PACKER_ENTRY = 74;
// A template is an area record of 190 bytes, so an entry needs at least 16 + 190 = 206 bytes to
// hold one.
constexpr size_t TEMPLATE_AT = 16;

fixture::Config table_config(size_t nodes, size_t areas) {
  fixture::Config config;
  config.akas = {{2, 5020, 100, 0}};
  config.packers = {"ZIP"};
  config.node_record_size = NODE_SIZE;
  for (size_t i = 0; i < nodes; ++i) {
    fixture::Node node;
    // Every record gets its own number or name, so that one moved to the wrong place or copied
    // twice shows in a byte comparison.
    node.address = {2, 5020, static_cast<uint16_t>(i + 1), 0};
    node.sysop_name = "Sysop " + std::to_string(i);
    config.nodes.push_back(node);
  }
  for (size_t i = 0; i < areas; ++i) {
    fixture::Area area;
    area.name = "AREA." + std::to_string(i);
    area.number = static_cast<uint16_t>(i);
    config.areas.push_back(area);
  }
  return config;
}

// `p` must point into the image as it is now. Calls that add records may move things, so look the
// record up again before asking for its offset.
size_t offset_in_image(const uint8_t* p) { return static_cast<size_t>(p - config_image().data); }

// `bytes` with the doomed records of the table that runs from `table` to the
// end (records of `size` bytes) left out.
std::vector<uint8_t> without_records(const std::vector<uint8_t>& bytes, size_t table, size_t size,
                                     const std::vector<bool>& doomed) {
  std::vector<uint8_t> out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(table));
  size_t count = 0;
  for (size_t at = table; at < bytes.size(); at += size, ++count) {
    // Keeps the last step inside the vector should the table not be a whole number of records.
    size_t end = std::min(at + size, bytes.size());
    // A list shorter than the table leaves the records behind its end in place, the same rule that
    // remove_nodes is held to below.
    if (count < doomed.size() && doomed[count]) continue;
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return out;
}

class ConfigTables : public StoreTest {};

TEST_F(ConfigTables, AppendNodeMovesTheAreaTableUp) {
  const std::vector<uint8_t> old = fixture::build(table_config(2, 3));
  ASSERT_TRUE(load(old));
  const size_t node_table = HEADER + get32(old, H_EXTENSION_SIZE);
  const size_t old_area_table = node_table + 2 * NODE_SIZE;

  uint8_t* record = append_node();
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(std::all_of(record, record + NODE_SIZE, [](uint8_t byte) { return byte == 0; }));
  // What the command writes into the new record is the new node, wherever
  // the store keeps it until the table is read again.
  record[0] = 0x5A;
  record[NODE_SIZE - 1] = 0xA5;
  std::vector<uint8_t> expected = old;
  // The new record belongs between the last node and the first area, so all areas move up by 108
  // bytes.
  expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(old_area_table), NODE_SIZE, 0);
  expected[old_area_table] = 0x5A;
  expected[old_area_table + NODE_SIZE - 1] = 0xA5;
  put16(expected, H_NODE_COUNT, 3);
  EXPECT_TRUE(expect::bytes_equal(expected, configured_bytes()));
  // Asks for the record anew instead of using `record`, since only a fresh lookup has to point
  // into the table.
  EXPECT_EQ(offset_in_image(node_record(2)), old_area_table);
  EXPECT_EQ(offset_in_image(area_record(0)), old_area_table + NODE_SIZE);
  EXPECT_EQ(config_image().area_table, old_area_table + NODE_SIZE);
  EXPECT_EQ(node_count(), 3);
}

TEST_F(ConfigTables, AppendAreaAddsAZeroedRecordAtTheEnd) {
  const std::vector<uint8_t> old = fixture::build(table_config(2, 3));
  ASSERT_TRUE(load(old));
  uint8_t* record = append_area();
  ASSERT_NE(record, nullptr);
  std::vector<uint8_t> expected = old;
  expected.insert(expected.end(), AREA, 0);
  put16(expected, H_AREA_COUNT, 4);
  EXPECT_TRUE(expect::bytes_equal(expected, configured_bytes()));
  // The area table ends the file, so nothing has to move and the new record starts where the old
  // configuration ended.
  EXPECT_EQ(offset_in_image(record), old.size());
  EXPECT_EQ(area_record(3), record);
  EXPECT_EQ(area_count(), 4);
}

TEST_F(ConfigTables, RemoveKeepsTheOrderAndEveryOtherByte) {
  struct Case {
    const char* name;
    bool nodes;  // remove from the node table, else from the area table
    // One flag for each record, by index; records beyond the list stay.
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
  const size_t node_table = HEADER + get32(old, H_EXTENSION_SIZE);
  const size_t area_table = node_table + 5 * NODE_SIZE;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(load(old));
    size_t removed = 0;
    for (bool d : c.doomed) removed += d ? 1 : 0;
    std::vector<uint8_t> expected;
    if (c.nodes) {
      // without_records takes its table to run to the end of the bytes, so the areas are cut off
      // first and put back behind the remaining nodes.
      std::vector<uint8_t> nodes_only(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(area_table));
      expected = without_records(nodes_only, node_table, NODE_SIZE, c.doomed);
      expected.insert(expected.end(), old.begin() + static_cast<std::ptrdiff_t>(area_table), old.end());
      put16(expected, H_NODE_COUNT, static_cast<uint16_t>(5 - removed));
      remove_nodes(c.doomed);
    } else {
      expected = without_records(old, area_table, AREA, c.doomed);
      put16(expected, H_AREA_COUNT, static_cast<uint16_t>(4 - removed));
      remove_areas(c.doomed);
    }
    EXPECT_TRUE(expect::bytes_equal(expected, configured_bytes()));
    // The image's size stays at the loaded length although the configuration got shorter. Don't
    // take it for the length of what would be saved; configured_bytes gives that.
    EXPECT_EQ(config_image().size, old.size());
    // Counted back from the end. Removing two nodes brings the area table down by 216 bytes, while
    // removing areas leaves its start where it was.
    EXPECT_EQ(config_image().area_table, expected.size() - area_count() * AREA);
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
  // The numbers sit at the edges: 63 and 64 on both sides of the first eight bytes, 103 as the
  // last bit of the 13 bytes. Node 2 has no areas at all and must stay that way.
  config.nodes[0].areas = {0, 3, 7, 8, 9, 40, 63, 64, 95, 100, 103};
  config.nodes[1].areas = {3, 40};
  config.nodes[3].areas = {63, 64, 65, 103};
  const std::vector<uint8_t> old = fixture::build(config);
  const size_t node_table = HEADER + get32(old, H_EXTENSION_SIZE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(load(old));
    std::vector<uint8_t> numbers(c.bytes, 0);
    // The lowest number is the highest bit of its byte: number 9 is bit 0x40 of byte 1.
    for (uint16_t n : c.numbers) numbers.at(n / 8) |= static_cast<uint8_t>(0x80 >> (n % 8));
    std::vector<uint8_t> expected = old;
    bool changes = false;
    for (size_t node = 0; node < 4; ++node)
      for (size_t k = 0; k < std::min<size_t>(c.bytes, 13); ++k) {
        uint8_t& byte = expected.at(node_table + node * NODE_SIZE + 95 + k);
        // Only a bit that was really set counts as a change. Clearing numbers that no node has
        // must leave the configuration unchanged, so that config_changed stays false.
        if ((byte & numbers[k]) != 0) changes = true;
        byte = static_cast<uint8_t>(byte & ~numbers[k]);
      }
    clear_subscriptions(numbers);
    EXPECT_TRUE(expect::bytes_equal(expected, configured_bytes()));
    EXPECT_EQ(config_changed(), changes);
  }
}

TEST_F(ConfigTables, AppendAfterRemoveUsesTheSpareBuffer) {
  const std::vector<uint8_t> old = fixture::build(table_config(3, 2));
  ASSERT_TRUE(load(old));
  const size_t node_table = HEADER + get32(old, H_EXTENSION_SIZE);
  // A removal followed by additions in the same session: the additions must build on the shortened
  // table, not on the one that was loaded.
  remove_nodes({true, false, false});
  ASSERT_NE(append_node(), nullptr);
  ASSERT_NE(append_area(), nullptr);

  // Node 0 gone, a zeroed node after the other two, a zeroed area at the end.
  std::vector<uint8_t> expected(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(node_table));
  expected.insert(expected.end(), old.begin() + static_cast<std::ptrdiff_t>(node_table + NODE_SIZE),
                  old.begin() + static_cast<std::ptrdiff_t>(node_table + 3 * NODE_SIZE));
  expected.insert(expected.end(), NODE_SIZE, 0);
  expected.insert(expected.end(), old.begin() + static_cast<std::ptrdiff_t>(node_table + 3 * NODE_SIZE), old.end());
  expected.insert(expected.end(), AREA, 0);
  // Only the area count differs from the old header. One node went and one came, so the node count
  // is 3 again.
  put16(expected, H_AREA_COUNT, 3);
  EXPECT_TRUE(expect::bytes_equal(expected, configured_bytes()));
}

TEST_F(ConfigTables, RecordsOutsideTheTablesAreNone) {
  ASSERT_TRUE(load(fixture::build(table_config(2, 3))));
  EXPECT_NE(node_record(1), nullptr);
  // Two nodes have the indexes 0 and 1, so the count itself is the first index outside.
  EXPECT_EQ(node_record(2), nullptr);
  EXPECT_NE(area_record(2), nullptr);
  EXPECT_EQ(area_record(3), nullptr);
  // Multiplied by 190 in 32 bits this index wraps to -190, the place just before the table. The
  // index has to be compared with the count before any offset is worked out.
  EXPECT_EQ(area_record(0xFFFFFFFF), nullptr);
  EXPECT_EQ(area_bit_bytes(), NODE_SIZE - 95u);
}

TEST_F(ConfigTables, AkaAddressStaysInsideTheBlock) {
  struct Case {
    const char* name;
    size_t entries;      // whole entries in the block
    size_t extra_bytes;  // a cut-off entry after them
    // Set apart from the block, so it can promise more entries than are there. An address is found
    // only if the index is below this count and the whole entry lies in the block.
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
    for (size_t i = 0; i < c.entries; ++i) akas.push_back({2, 5020, static_cast<uint16_t>(10 + i), 0});
    fixture::Block block = fixture::aka_block(akas);
    // With 41 bytes the third entry lacks a single one, the closest a cut-off entry can come to
    // being whole.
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
    // Entry 0 is whole in every case, so the main address must come out right even when the lookup
    // above finds nothing.
    EXPECT_EQ(main_address(), (FtnAddress{2, 5020, 10, 0}));
  }
}

TEST_F(ConfigTables, PackerNameStaysInsideTheBlock) {
  fixture::Block packers = fixture::packer_block({"ZIP", "ARJ"});
  packers.data.insert(packers.data.end(), 10, 'X');
  // The name fills all 74 bytes without a NUL. The lookup must stop at the end of the entry, which
  // here is also the end of the block.
  fixture::Block unterminated{0x100A, std::vector<uint8_t>(PACKER_ENTRY, 'A')};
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::Config config;
    // An AKA block has to be there in each case, because a configuration without one is refused at
    // the load.
    config.blocks = {fixture::aka_block({{2, 5020, 1, 0}})};
    config.blocks.insert(config.blocks.end(), c.extra_blocks.begin(), c.extra_blocks.end());
    ASSERT_TRUE(load(fixture::build(config)));
    std::string_view name;
    // A fatal check, as the name is worth comparing only after a lookup that went as expected.
    ASSERT_EQ(packer_name(c.index, name), c.found);
    if (c.found) {
      EXPECT_EQ(name, c.packer);
    }
  }
}

TEST_F(ConfigTables, GroupTemplateOnlyFromAWholeEntry) {
  auto entry = [](uint8_t group, const char* area_name) {
    fixture::GroupDefault d;
    d.group = group;
    d.area_template.name = area_name;
    return d;
  };
  struct Case {
    const char* name;
    std::vector<fixture::GroupDefault> entries;
    // The step from one entry to the next. It may be larger than 206, and an entry of 205 is one
    // byte too short for its template.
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
    // Taking one byte off the end leaves the second entry with 205 of its 206 bytes. Its group
    // still matches, yet it must not be returned.
    block.data.resize(block.data.size() - c.cut_bytes);
    fixture::Config config;
    config.blocks = {fixture::aka_block({{2, 5020, 1, 0}}), block};
    config.group_default_size = c.entry_size;
    // Count and entry size are given apart from the block's data, so a case can let them disagree,
    // such as nine entries promised and one present.
    config.group_default_count = c.count;
    ASSERT_TRUE(load(fixture::build(config)));
    const uint8_t* found = group_template(c.group);
    if (c.found_entry < 0) {
      EXPECT_EQ(found, nullptr);
      continue;
    }
    ASSERT_NE(found, nullptr);
    // With entries of 220 bytes the second template starts at 220 + 16 = 236 in the block's data.
    const size_t in_block = static_cast<size_t>(c.found_entry) * c.entry_size + TEMPLATE_AT;
    // The template is handed out in place, not as a copy. The group block's data begins behind the
    // AKA block and its own head, at 4644 + 6 + 42 + 6 = 4698.
    EXPECT_EQ(offset_in_image(found), HEADER + 6 + AKA_ENTRY + 6 + in_block);
    std::vector<uint8_t> expected(block.data.begin() + static_cast<std::ptrdiff_t>(in_block),
                                  block.data.begin() + static_cast<std::ptrdiff_t>(in_block + AREA));
    EXPECT_EQ(std::vector<uint8_t>(found, found + AREA), expected);
  }
}

TEST_F(ConfigTables, NoGroupDefaultsBlockGivesNoTemplate) {
  // table_config gives AKAs and packers but no group defaults, so the lookup has no block to
  // search and must return null.
  ASSERT_TRUE(load(fixture::build(table_config(1, 1))));
  EXPECT_EQ(group_template(0), nullptr);
}

}  // namespace
