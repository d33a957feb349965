// find_next_node over a loaded configuration: table order, the cursor's moves,
// and the end of the walk.
#include "nodes/node_lookup.h"

#include "store/store_test_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

class NodeLookup : public storetest::StoreTest {
 protected:
  // The positions that a walk from an empty cursor visits.
  static std::vector<int64_t> walk(const AddressMask& mask) {
    std::vector<int64_t> found;
    NodeCursor cursor;
    while (find_next_node(cursor, mask) == 0) found.push_back(cursor.index);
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
  EXPECT_EQ(find_next_node(cursor, any_mask), 1);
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
    AddressMask mask;
    std::vector<int64_t> found;
  };
  const Case cases[] = {
      {any_mask, {0, 1, 2, 3, 4, 5, 6}},
      {{7, 4321, 15, 0}, {2, 6}},  // duplicates both found, the point not
      {{7, 4321, 15, MASK_ANY}, {2, 5, 6}},
      {{7, 43, MASK_NET_PREFIX, MASK_ANY}, {0, 1, 2, 3, 5, 6}},
      {{8, MASK_ANY, MASK_ANY, MASK_ANY}, {4}},
      {{7, 4321, 99, 0}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(walk(c.mask), c.found) << c.mask.zone << ":" << c.mask.net << "/" << c.mask.node << "." << c.mask.point;

  // A walk goes on from the record after the cursor's.
  NodeCursor cursor;
  cursor.index = 2;
  ASSERT_EQ(find_next_node(cursor, FtnAddress{7, 4321, 15, 0}), 0);
  EXPECT_EQ(cursor.index, 6);
  EXPECT_EQ(find_next_node(cursor, FtnAddress{7, 4321, 15, 0}), 1);
  EXPECT_EQ(cursor.index, 6);
}

}  // namespace
