#include "base/text_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Counts how often a text is made: a cached one is made once.
struct Maker {
  int made = 0;
  auto for_index(uint32_t index) {
    return [this, index](std::string& texts) {
      ++made;
      texts += " node" + std::to_string(index);
    };
  }
};

TEST(TextCache, MakesEachTextOnceWithinItsBudget) {
  struct Case {
    const char* what;
    size_t budget;
    int made;  // after asking for indexes 0..9 twice
  };
  const Case cases[] = {
      {"no budget given", SIZE_MAX, 10},
      {"room for all", 10 * 8 + 10 * 6, 10},
      // Room for the entries of the first indexes and their texts only; the
      // rest are made every time, and every text is still right.
      {"room for a few", 4 * 8 + 3 * 6, 3 + 7 * 2},
      {"no room at all", 0, 20},
  };
  for (const Case& c : cases) {
    TextCache cache = c.budget == SIZE_MAX ? TextCache() : TextCache(c.budget);
    Maker maker;
    for (int round = 0; round < 2; ++round)
      for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(cache.get(i, 10, maker.for_index(i)), " node" + std::to_string(i)) << c.what;
    EXPECT_EQ(maker.made, c.made) << c.what;
  }
}

}  // namespace
