#include "addr/bitset.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

TEST(BitSet, MostSignificantBitFirst) {
  struct Case {
    uint32_t bit;
    uint8_t expected[3];
  };
  const Case cases[] = {
      {0, {0x80, 0x00, 0x00}},
      {7, {0x01, 0x00, 0x00}},
      {8, {0x00, 0x80, 0x00}},
      {9, {0x00, 0x40, 0x00}},
      {23, {0x00, 0x00, 0x01}},
  };
  for (const Case& c : cases) {
    uint8_t set[3] = {};
    bit_set(set, c.bit);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(set[i], c.expected[i]) << "bit " << c.bit << " byte " << i;
    EXPECT_TRUE(bit_test(set, c.bit));
    bit_clear(set, c.bit);
    for (uint8_t b : set) EXPECT_EQ(b, 0);
    EXPECT_FALSE(bit_test(set, c.bit));
  }
}

TEST(BitSet, LeavesOtherBitsAlone) {
  uint8_t set[2] = {0xFF, 0x00};
  bit_clear(set, 3);
  EXPECT_EQ(set[0], 0xEF);
  bit_set(set, 15);
  EXPECT_EQ(set[1], 0x01);
  EXPECT_TRUE(bit_test(set, 4));
  EXPECT_FALSE(bit_test(set, 3));
}

TEST(BitSet, HighestIndex) {
  static uint8_t set[8192] = {};
  bit_set(set, 65535);
  EXPECT_EQ(set[8191], 0x01);
  EXPECT_TRUE(bit_test(set, 65535));
  EXPECT_TRUE(bit_fits(sizeof set, 65535));
  EXPECT_FALSE(bit_fits(sizeof set - 1, 65535));
  EXPECT_FALSE(bit_fits(0, 0));
}

// The scan used by the reports: every set bit below the limit, in order, past
// whole empty words and in a short last word, never past the set's bytes.
TEST(BitSet, ForEachSetBit) {
  uint8_t set[21] = {};
  for (uint32_t i : {0u, 7u, 8u, 70u, 129u, 160u, 167u}) bit_set(set, i);
  struct Case {
    size_t bytes;
    uint32_t limit;
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      {21, 168, {0, 7, 8, 70, 129, 160, 167}},
      {21, 167, {0, 7, 8, 70, 129, 160}},
      {20, 65535, {0, 7, 8, 70, 129}},  // 160 and 167 lie in a byte the set does not have
      {21, 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> seen;
    for_each_set_bit(set, c.bytes, c.limit, [&](uint32_t i) { seen.push_back(i); });
    EXPECT_EQ(seen, c.expected) << c.bytes << " bytes, limit " << c.limit;
  }
}

// Each word is read once: one that changes while the scan is under way (a
// file that another program rewrites) gives the bits it held before or after
// the change, never an index that no bit had.
TEST(BitSet, ForEachSetBitReadsEachWordOnce) {
  uint8_t set[24] = {};
  for (uint32_t i : {0u, 70u, 129u}) bit_set(set, i);
  std::vector<uint32_t> seen;
  for_each_set_bit(set, sizeof set, 192, [&](uint32_t i) {
    seen.push_back(i);
    if (i == 0) std::memset(set + 8, 0, 8);  // the word of bit 70 is emptied
  });
  const std::vector<uint32_t> before{0, 70, 129};
  const std::vector<uint32_t> after{0, 129};
  EXPECT_TRUE(seen == before || seen == after) << ::testing::PrintToString(seen);
}

}  // namespace
