#include "addr/bitset.h"

#include <gtest/gtest.h>

#include <cstdint>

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
    EXPECT_EQ(bit_test(set, c.bit), 1);
    bit_clear(set, c.bit);
    for (uint8_t b : set) EXPECT_EQ(b, 0);
    EXPECT_EQ(bit_test(set, c.bit), 0);
  }
}

TEST(BitSet, LeavesOtherBitsAlone) {
  uint8_t set[2] = {0xFF, 0x00};
  bit_clear(set, 3);
  EXPECT_EQ(set[0], 0xEF);
  bit_set(set, 15);
  EXPECT_EQ(set[1], 0x01);
  EXPECT_EQ(bit_test(set, 4), 1);
  EXPECT_EQ(bit_test(set, 3), 0);
}

TEST(BitSet, HighestIndex) {
  static uint8_t set[8192] = {};
  bit_set(set, 65535);
  EXPECT_EQ(set[8191], 0x01);
  EXPECT_EQ(bit_test(set, 65535), 1);
  EXPECT_TRUE(bit_fits(sizeof set, 65535));
  EXPECT_FALSE(bit_fits(sizeof set - 1, 65535));
  EXPECT_FALSE(bit_fits(0, 0));
}

}  // namespace
