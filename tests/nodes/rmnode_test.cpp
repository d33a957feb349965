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
