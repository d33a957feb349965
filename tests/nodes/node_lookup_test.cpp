// find_next_node over a loaded configuration: table order, the cursor's moves,
// and the end of the walk.
#include "nodes/node_lookup.h"

#include "store/store_test_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

class NodeLookup : public storetest::StoreTest {
 protected:
  // The positions that a walk from an empty cursor visits.
  static std::vector<int64_t> walk(const AddressMask& mask) {
    std::vector<int64_t> found;
    NodeCursor cursor;
    while (find_next_node(cursor, mask)) found.push_back(cursor.index);
    // The failing call leaves the cursor where the last match put it.
    EXPECT_EQ(cursor.index, found.empty() ? -1 : found.back());
    return found;
  }
};

TEST_F(NodeLookup, EmptyTable) {
  fixture::Config config;
  config.akas = {{7, 4321, 10}};
  ASSERT_TRUE(load(fixture::build(config)));
  NodeCursor cursor;
  EXPECT_FALSE(find_next_node(cursor, any_mask));
  EXPECT_EQ(cursor.index, -1);
}

TEST_F(NodeLookup, MatchesInTableOrder) {
  fixture::Config config;
  config.akas = {{7, 4321, 10}};
  const fixture::Address addresses[] = {{7, 4321, 1},    {7, 4321, 2},  {7, 4321, 15}, {7, 430, 1},
                                        {8, 4321, 15},   {7, 4321, 15, 1}, {7, 4321, 15}};
  for (const fixture::Address& a : addresses) {
    fixture::Node node;
    node.address = a;
    config.nodes.push_back(node);
  }
  ASSERT_TRUE(load(fixture::build(config)));

  struct Case {
    const char* mask;
    std::vector<int64_t> found;
  };
  const Case cases[] = {
      {"*", {0, 1, 2, 3, 4, 5, 6}},
      {"7:4321/15", {2, 6}},  // duplicates both found, the point not
      {"7:4321/15.*", {2, 5, 6}},
      {"43*", {0, 1, 2, 3, 5, 6}},
      {"8:*", {4}},
      {"7:4321/99", {}},
  };
  for (const Case& c : cases) {
    AddressMask mask;
    ASSERT_EQ(parse_mask(c.mask, FtnAddress{7, 4321, 10, 0}, mask), ParseResult::ok) << c.mask;
    EXPECT_EQ(walk(mask), c.found) << c.mask;
  }

  // A walk goes on from the record after the cursor's.
  AddressMask node15;
  ASSERT_EQ(parse_mask("7:4321/15", FtnAddress{}, node15), ParseResult::ok);
  NodeCursor cursor;
  cursor.index = 2;
  ASSERT_TRUE(find_next_node(cursor, node15));
  EXPECT_EQ(cursor.index, 6);
  EXPECT_FALSE(find_next_node(cursor, node15));
  EXPECT_EQ(cursor.index, 6);
}

TEST_F(NodeLookup, FindNodeIsExact) {
  fixture::Config config;
  config.akas = {{7, 4321, 10}};
  const fixture::Address addresses[] = {{7, 4321, 1}, {7, 65535, 65535, 65535}, {7, 50, 65534}, {7, 4321, 15},
                                        {7, 4321, 15}};
  for (const fixture::Address& a : addresses) {
    fixture::Node node;
    node.address = a;
    config.nodes.push_back(node);
  }
  ASSERT_TRUE(load(fixture::build(config)));

  struct Case {
    FtnAddress address;
    int result;
    uint32_t index;
  };
  const Case cases[] = {
      {{7, 4321, 15, 0}, 0, 3},  // the first of two records, the one FastEcho uses
      {{7, 65535, 65535, 65535}, 0, 1},
      {{7, 50, 65534, 0}, 0, 2},
      {{7, 65535, 1, 0}, 1, 0},  // 65535 is no wildcard
      {{7, 4321, 15, 1}, 1, 0},
      {{7, 5020, 65534, 0}, 1, 0},  // nor is 65534 a net prefix
  };
  for (const Case& c : cases) {
    const std::optional<uint32_t> index = find_node(c.address);
    EXPECT_EQ(index.has_value(), c.result == 0) << c.address.net << "/" << c.address.node;
    if (index) {
      EXPECT_EQ(*index, c.index);
    }
  }
}

}  // namespace
