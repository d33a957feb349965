#include "base/ascii.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Every length of number, around the four-digit moves' edges, and that the
// spare bytes of a move never reach past four bytes from the start.
TEST(Ascii, PutDecimal) {
  const struct {
    uint32_t value;
    const char* text;
  } cases[] = {{0, "0"},       {7, "7"},         {10, "10"},          {99, "99"},     {100, "100"},
               {999, "999"},   {1000, "1000"},   {9999, "9999"},      {10000, "10000"}, {65535, "65535"},
               {100000, "100000"}, {4294967295u, "4294967295"}};
  for (const auto& c : cases) {
    char buffer[DECIMAL_DIGITS_MAX + 2];
    std::memset(buffer, '#', sizeof buffer);
    const char* const start = buffer + 1;
    const char* end = put_decimal(buffer + 1, c.value);
    EXPECT_EQ(std::string(start, end), c.text) << c.value;
    EXPECT_EQ(buffer[0], '#') << c.value;
    const size_t touched = std::max<size_t>(std::strlen(c.text), 4);
    for (size_t k = 1 + touched; k < sizeof buffer; ++k) EXPECT_EQ(buffer[k], '#') << c.value << " byte " << k;
  }
}

}  // namespace
