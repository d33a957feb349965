// rmnode through the real binary: which records go, the messages, and the file afterwards.
#include "nodes/node_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace nodetest;

namespace {

fixture::Config rmnode_config(const CommandDir& dir) {
  fixture::Config config = base_config(dir);
  config.nodes = {make_node(addr(7, 4321, 15), "Ann", {0, 5}),   // 0
                  make_node(addr(7, 4321, 15, 2), "Ann's point"),  // 1
                  make_node(addr(7, 4321, 20), "Bob", {5}),       // 2
                  make_node(addr(7, 100, 15), "Cid"),             // 3
                  make_node(addr(7, 4321, 30), "Dan"),            // 4
                  make_node(addr(7, 4321, 30), "Dan again"),      // 5
                  make_node(addr(8, 1, 1), "Eve", {9})};          // 6
  config.areas = {make_area("ECHO.ONE", 0), make_area("ECHO.TWO", 5), make_area("OTHER", 9)};
  return config;
}

// The old file with the doomed records cut out and the count lowered: the
// records behind them and the whole area table move down unchanged.
std::vector<uint8_t> without_nodes(const std::vector<uint8_t>& old_bytes, const std::set<size_t>& doomed) {
  const size_t count = u16_at(old_bytes, 6);
  const size_t size = u16_at(old_bytes, 4638);
  std::vector<uint8_t> bytes(old_bytes.begin(), old_bytes.begin() + static_cast<long>(node_offset(old_bytes, 0)));
  for (size_t i = 0; i < count; ++i) {
    if (doomed.count(i)) continue;
    const auto begin = old_bytes.begin() + static_cast<long>(node_offset(old_bytes, i));
    bytes.insert(bytes.end(), begin, begin + static_cast<long>(size));
  }
  bytes.insert(bytes.end(), old_bytes.begin() + static_cast<long>(node_offset(old_bytes, count)), old_bytes.end());
  put_u16_at(bytes, 6, static_cast<uint16_t>(count - doomed.size()));
  return bytes;
}

struct Case {
  std::vector<std::string> masks;
  std::string out;
  std::string err;
  std::set<size_t> doomed;  // empty: no save, "No changes made"
};

TEST(Rmnode, MasksMessagesAndFile) {
  const Case cases[] = {
      {{"15"}, "", "", {0}},
      {{"15.*"}, "", "", {0, 1}},
      {{"7:4321/15.2"}, "", "", {1}},
      {{"30"}, "", "", {4, 5}},
      {{"all"}, "", "", {0, 1, 2, 3, 4, 5, 6}},
      {{"ALL"}, "", "", {0, 1, 2, 3, 4, 5, 6}},
      {{"7:*"}, "", "", {0, 1, 2, 3, 4, 5}},
      {{"8:*"}, "", "", {6}},  // the last record: only the area table moves
      {{"10*"}, "", "", {3}},  // net prefix 10 matches net 100
      // FastEcho's reserved values: 65535 matches anything from its field on, a
      // node of 65534 behind a net below 100 is that net prefix.
      {{"7:65535/15"}, "", "", {0, 1, 2, 3, 4, 5}},
      {{"65535:1/1"}, "", "", {0, 1, 2, 3, 4, 5, 6}},
      {{"7:4321/65535"}, "", "", {0, 1, 2, 4, 5}},
      {{"7:4321/15.65535"}, "", "", {0, 1}},
      {{"7:10/65534"}, "", "", {3}},
      {{"7:43/65534"}, "", "", {0, 1, 2, 4, 5}},
      {{"7:4321/65534"}, "No such user 7:4321/65534!\nNo changes made\n", "", {}},  // net 4321 is no prefix
      // A record taken by an earlier mask is gone for the later ones.
      {{"15", "15.*"}, "", "", {0, 1}},
      {{"15", "15"}, "No such user 15!\n", "", {0}},
      {{"all", "20"}, "No such user 20!\n", "", {0, 1, 2, 3, 4, 5, 6}},
      {{"abc", "20", "432*"}, "", "abc is not valid FTN-address mask!\n432* is not valid FTN-address mask!\n", {2}},
      {{"99"}, "No such user 99!\nNo changes made\n", "", {}},
      {{"99", "9:*", "x"}, "No such user 99!\nNo such user 9:*!\nNo changes made\n",
       "x is not valid FTN-address mask!\n", {}},
      {{"15.1"}, "No such user 15.1!\nNo changes made\n", "", {}},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& m : c.masks) trace += m + " ";
    SCOPED_TRACE(trace);
    CommandDir dir;
    const std::vector<uint8_t> old_bytes = install(dir, rmnode_config(dir));
    std::vector<std::string> args = {"rmnode"};
    args.insert(args.end(), c.masks.begin(), c.masks.end());
    expect_output(dir.run(args), c.out, c.err, 0);
    if (c.doomed.empty()) {
      expect_untouched(dir, old_bytes);
    } else {
      expect_saved(dir, old_bytes, without_nodes(old_bytes, c.doomed));
    }
  }
}

TEST(Rmnode, AllOnAnEmptyNodeTable) {
  CommandDir dir;
  fixture::Config config = rmnode_config(dir);
  config.nodes.clear();
  const std::vector<uint8_t> old_bytes = install(dir, config);
  expect_output(dir.run({"rmnode", "All"}), "No such user *!\nNo changes made\n", "", 0);
  expect_untouched(dir, old_bytes);
}

TEST(Rmnode, MasksFromAList) {
  CommandDir dir;
  const std::vector<uint8_t> old_bytes = install(dir, rmnode_config(dir));
  dir.write_text("gone", "20\n\n8:1/1\n99\n");
  expect_output(dir.run({"rmnode", "@gone", "100/15"}), "No such user 99!\n", "", 0);
  expect_saved(dir, old_bytes, without_nodes(old_bytes, {2, 3, 6}), {"gone"});
}

// Every other record and every area comes through; with all nodes gone the area
// table follows the extension area directly.
TEST(Rmnode, AllLeavesTheAreaTableBehindTheExtensionArea) {
  CommandDir dir;
  fixture::Config config = rmnode_config(dir);
  const std::vector<uint8_t> old_bytes = install(dir, config);
  expect_output(dir.run({"rmnode", "*"}), "", "", 0);
  config.nodes.clear();
  // Nothing in front of the area table moved, so the fixture writes the same
  // bytes for the header and extension area; the areas themselves come from the
  // old file, where they lay further on.
  std::vector<uint8_t> expected = fixture::build(config);
  const size_t areas_before = node_offset(old_bytes, 7);
  const size_t areas_after = node_offset(expected, 0);
  ASSERT_EQ(expected.size() - areas_after, old_bytes.size() - areas_before);
  std::copy(old_bytes.begin() + static_cast<long>(areas_before), old_bytes.end(),
            expected.begin() + static_cast<long>(areas_after));
  expect_saved(dir, old_bytes, expected);
}

}  // namespace

// FastEcho's references to node positions outside the node table.
namespace {

constexpr uint16_t GROUP_ENTRY_SIZE = 206 + 8;  // a bit set for 64 nodes

// Six nodes 7:4321/1 to /6 at positions 0 to 5; forward-AreaFix records for the
// first, the middle (twice) and the last; group defaults linking every node,
// one bit beyond the table (40), and a few nodes.
fixture::Config refs_config(const CommandDir& dir) {
  fixture::Config config = base_config(dir);
  for (uint16_t i = 1; i <= 6; ++i) config.nodes.push_back(make_node(addr(7, 4321, i), "Node " + std::to_string(i)));
  config.areas = {make_area("ECHO.ONE", 0)};
  config.group_default_size = GROUP_ENTRY_SIZE;
  fixture::Area tpl = make_area("TEMPLATE", 0);
  config.group_defaults = {fixture::GroupDefault(0, tpl, {0, 1, 2, 3, 4, 5, 40}),
                           fixture::GroupDefault(1, tpl, {2, 5})};
  config.forwards = {{0, "FIRST.REQ"}, {2, "MIDDLE.REQ"}, {5, "LAST.REQ"}, {2, "SECOND.REQ"}};
  return config;
}

struct BlockPlace {
  size_t data = 0;  // file offset of the block's data; 0 when there is none
  size_t size = 0;
};

// The last block of `type`, found by walking the extension area of the file.
BlockPlace find_block(const std::vector<uint8_t>& file, uint16_t type) {
  BlockPlace place;
  const size_t end = HEADER + u32_at(file, 4640);
  for (size_t at = HEADER; at + 6 <= end; at += 6 + u32_at(file, at + 2))
    if (u16_at(file, at) == type) place = {at + 6, u32_at(file, at + 2)};
  return place;
}

// A node's new position, or -1 when it is removed.
long new_position(size_t position, const std::set<size_t>& doomed) {
  if (doomed.count(position)) return -1;
  long below = 0;
  for (size_t d : doomed) below += d < position ? 1 : 0;
  return static_cast<long>(position) - below;
}

// The model of rmnode: the records cut out, then in every group-defaults entry
// each set bit moved to its node's new position, and every forward-AreaFix
// record renumbered or, when its uplink goes, cut out of its block.
std::vector<uint8_t> model_rmnode(const std::vector<uint8_t>& old_bytes, const std::set<size_t>& doomed,
                                  bool edit_groups = true, bool edit_forwards = true) {
  std::vector<uint8_t> bytes = without_nodes(old_bytes, doomed);
  const BlockPlace groups = find_block(bytes, 6);
  if (edit_groups && groups.data != 0) {
    const size_t entry_size = u16_at(bytes, 4632);
    for (size_t e = 0; e < bytes[3231]; ++e) {
      const size_t bits = groups.data + e * entry_size + 206;
      std::vector<uint8_t> moved(entry_size - 206, 0);
      for (size_t i = 0; i < moved.size() * 8; ++i) {
        if (!(bytes[bits + i / 8] & (0x80 >> (i % 8)))) continue;
        const long to = new_position(i, doomed);
        if (to >= 0) {
          const size_t at = static_cast<size_t>(to);
          moved[at / 8] = static_cast<uint8_t>(moved[at / 8] | (0x80 >> (at % 8)));
        }
      }
      std::copy(moved.begin(), moved.end(), bytes.begin() + static_cast<long>(bits));
    }
  }
  const BlockPlace forwards = find_block(bytes, 13);
  if (edit_forwards && forwards.data != 0) {
    const size_t count = bytes[3230];
    std::vector<uint8_t> data;
    for (size_t r = 0; r < count; ++r) {
      const size_t record = forwards.data + r * 160;
      const long to = new_position(u16_at(bytes, record), doomed);
      if (to < 0) continue;
      data.insert(data.end(), bytes.begin() + static_cast<long>(record), bytes.begin() + static_cast<long>(record + 160));
      put_u16_at(data, data.size() - 160, static_cast<uint16_t>(to));
    }
    const size_t cut = count * 160 - data.size();
    data.insert(data.end(), bytes.begin() + static_cast<long>(forwards.data + count * 160),
                bytes.begin() + static_cast<long>(forwards.data + forwards.size));
    bytes.erase(bytes.begin() + static_cast<long>(forwards.data), bytes.begin() + static_cast<long>(forwards.data + forwards.size));
    bytes.insert(bytes.begin() + static_cast<long>(forwards.data), data.begin(), data.end());
    bytes[3230] = static_cast<uint8_t>(count - cut / 160);
    const uint32_t size = static_cast<uint32_t>(forwards.size - cut);
    for (size_t i = 0; i < 4; ++i) bytes[forwards.data - 4 + i] = static_cast<uint8_t>(size >> (8 * i));
    const uint32_t extension = u32_at(bytes, 4640) - static_cast<uint32_t>(cut);
    for (size_t i = 0; i < 4; ++i) bytes[4640 + i] = static_cast<uint8_t>(extension >> (8 * i));
  }
  return bytes;
}

TEST(RmnodeReferences, ForwardsAndGroupDefaultsFollowTheNodes) {
  struct RefCase {
    const char* what;
    std::vector<std::string> masks;
    std::set<size_t> doomed;
    std::string out;
  };
  const RefCase cases[] = {
      {"the first node", {"1"}, {0}, "Forward AreaFix to 7:4321/1 removed, request file FIRST.REQ\n"},
      {"a middle node, uplink of two records", {"3"}, {2},
       "Forward AreaFix to 7:4321/3 removed, request file MIDDLE.REQ\n"
       "Forward AreaFix to 7:4321/3 removed, request file SECOND.REQ\n"},
      {"the last node", {"6"}, {5}, "Forward AreaFix to 7:4321/6 removed, request file LAST.REQ\n"},
      {"a node that is no uplink", {"4"}, {3}, ""},
      {"several at once", {"2", "6", "1"}, {0, 1, 5},
       "Forward AreaFix to 7:4321/1 removed, request file FIRST.REQ\n"
       "Forward AreaFix to 7:4321/6 removed, request file LAST.REQ\n"},
      {"all", {"all"}, {0, 1, 2, 3, 4, 5},
       "Forward AreaFix to 7:4321/1 removed, request file FIRST.REQ\n"
       "Forward AreaFix to 7:4321/3 removed, request file MIDDLE.REQ\n"
       "Forward AreaFix to 7:4321/6 removed, request file LAST.REQ\n"
       "Forward AreaFix to 7:4321/3 removed, request file SECOND.REQ\n"},
  };
  for (const RefCase& c : cases) {
    SCOPED_TRACE(c.what);
    CommandDir dir;
    const std::vector<uint8_t> old_bytes = install(dir, refs_config(dir));
    std::vector<std::string> args = {"rmnode"};
    args.insert(args.end(), c.masks.begin(), c.masks.end());
    expect_output(dir.run(args), c.out, "", 0);
    expect_saved(dir, old_bytes, model_rmnode(old_bytes, c.doomed));
  }
}

// A forward-AreaFix block in front of other blocks: the cut moves them, a
// foreign block among them included, byte for byte; FastEcho's bytes behind the
// counted records stay behind the records.
TEST(RmnodeReferences, CutMovesTheBlocksBehindIt) {
  CommandDir dir;
  fixture::Config config = refs_config(dir);
  fixture::Block forwards = fixture::forward_areafix_block(config.forwards);
  forwards.data.insert(forwards.data.end(), {0x42, 0x43, 0x44});
  config.blocks = {fixture::aka_block(config.akas), forwards, fixture::Block{0x7777, {1, 2, 3, 4, 5}},
                   fixture::packer_block(config.packers, tested_packer_block_type()),
                   fixture::group_defaults_block(config.group_defaults, GROUP_ENTRY_SIZE)};
  const std::vector<uint8_t> old_bytes = install(dir, config);
  expect_output(dir.run({"rmnode", "3"}), "Forward AreaFix to 7:4321/3 removed, request file MIDDLE.REQ\n"
                                          "Forward AreaFix to 7:4321/3 removed, request file SECOND.REQ\n", "", 0);
  expect_saved(dir, old_bytes, model_rmnode(old_bytes, {2}));
  // The result loads, and its report still finds the packer behind the cut.
  const RunResult check = dir.run({"check", "node", "7:4321/1"});
  EXPECT_EQ(check.exit_code, 0) << check.err;
  EXPECT_NE(check.out.find("ZIP"), std::string::npos) << check.out;
}

// A damaged block keeps its bytes and earns one warning; the sound block is
// edited and the nodes go all the same.
TEST(RmnodeReferences, DamagedBlockLeftAlone) {
  struct DamageCase {
    const char* what;
    void (*damage)(fixture::Config&);
    bool groups_edited, forwards_edited;
    std::string out, err;
  };
  const std::string cut_line = "Forward AreaFix to 7:4321/3 removed, request file MIDDLE.REQ\n"
                               "Forward AreaFix to 7:4321/3 removed, request file SECOND.REQ\n";
  const DamageCase cases[] = {
      {"forward count beyond the block", [](fixture::Config& c) { c.forward_count = 5; }, true, false, "",
       "Forward-AreaFix block damaged (the header counts 5 records, the block holds 4), left as it is!\n"},
      // Two bad records, one warning: the first names the block's damage.
      {"forward uplinks beyond the node table",
       [](fixture::Config& c) {
         c.forwards[1].uplink = 6;
         c.forwards[3].uplink = 900;
       },
       true, false, "",
       "Forward-AreaFix block damaged (record 1 names node position 6, the node table holds 6), left as it is!\n"},
      {"group-defaults entries below 206 bytes",
       [](fixture::Config& c) {
         c.blocks = {fixture::aka_block(c.akas), fixture::packer_block(c.packers, tested_packer_block_type()),
                     fixture::group_defaults_block(c.group_defaults, 200), fixture::forward_areafix_block(c.forwards)};
         c.group_default_size = 200;
       },
       false, true, cut_line, "Group-defaults block damaged (entry size 200 is below 206), left as it is!\n"},
      {"group-defaults count beyond the block", [](fixture::Config& c) { c.group_default_count = 3; }, false, true,
       cut_line, "Group-defaults block damaged (the header counts 3 entries, the block holds 2), left as it is!\n"},
      {"both damaged",
       [](fixture::Config& c) {
         c.group_default_count = 3;
         c.forward_count = 9;
       },
       false, false, "",
       "Forward-AreaFix block damaged (the header counts 9 records, the block holds 4), left as it is!\n"
       "Group-defaults block damaged (the header counts 3 entries, the block holds 2), left as it is!\n"},
      {"a forward count without a block: nothing to edit, no warning",
       [](fixture::Config& c) {
         c.forwards.clear();
         c.forward_count = 2;
       },
       true, true, "", ""},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    CommandDir dir;
    fixture::Config config = refs_config(dir);
    c.damage(config);
    const std::vector<uint8_t> old_bytes = install(dir, config);
    expect_output(dir.run({"rmnode", "3"}), c.out, c.err, 0);
    expect_saved(dir, old_bytes, model_rmnode(old_bytes, {2}, c.groups_edited, c.forwards_edited));
  }
}

// addnode appends: every reference lies below the new node's position.
TEST(RmnodeReferences, AddnodeLeavesThemAlone) {
  CommandDir dir;
  const std::vector<uint8_t> old_bytes = install(dir, refs_config(dir));
  const RunResult run = dir.run({"addnode", "7:4321/99", "New", "pw", "c", "A", "10"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::vector<uint8_t> bytes = dir.config();
  const size_t extension_end = node_offset(old_bytes, 0);
  ASSERT_GE(bytes.size(), extension_end);
  EXPECT_BYTES_EQ(std::vector<uint8_t>(old_bytes.begin() + 4644, old_bytes.begin() + static_cast<long>(extension_end)),
                  std::vector<uint8_t>(bytes.begin() + 4644, bytes.begin() + static_cast<long>(extension_end)));
  EXPECT_EQ(bytes[3230], old_bytes[3230]);
}

}  // namespace
