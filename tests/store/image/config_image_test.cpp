// Room for a record behind the in-memory configuration: the bytes that removed
// records left behind are used in place, and only what goes beyond them moves
// the image into a larger buffer, with every byte kept.
#include "store/image/config_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(ReserveImage, UsesTheRoomItHasBeforeItGrows) {
  struct Case {
    const char* what;
    size_t size;      // bytes in use
    size_t capacity;  // bytes it may grow to in place
    size_t length;    // the configuration's length
    size_t extra;
    size_t size_after;
    bool in_place;
  };
  const Case cases[] = {
      {"room left by removed records", 1000, 1000, 800, 190, 1000, true},
      {"exactly the room there is", 1000, 1000, 810, 190, 1000, true},
      {"within the capacity, past the size", 900, 1200, 900, 190, 1090, true},
      {"one byte beyond the capacity", 1000, 1000, 811, 190, 1001, false},
      {"a full image", 1000, 1000, 1000, 190, 1190, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConfigImage image;
    image.buffer.resize(c.capacity);
    for (size_t i = 0; i < c.capacity; ++i) image.buffer[i] = static_cast<uint8_t>(i * 7 + 1);
    const std::vector<uint8_t> before(image.buffer.begin(), image.buffer.begin() + static_cast<std::ptrdiff_t>(c.size));
    image.data = image.buffer.data();
    image.size = c.size;
    image.capacity = c.capacity;
    const uint8_t* old_data = image.data;

    ASSERT_TRUE(reserve_image(image, c.length, c.extra));
    EXPECT_EQ(image.size, c.size_after);
    EXPECT_GE(image.capacity, c.length + c.extra);
    EXPECT_LE(image.size, image.capacity);
    if (c.in_place) {
      EXPECT_EQ(image.data, old_data);
    }
    EXPECT_EQ(std::vector<uint8_t>(image.data, image.data + c.size), before);
  }
}

}  // namespace
