#pragma once

// Comparisons that command tests keep needing, with failure messages that show
// where two files differ instead of dumping kilobytes of bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace expect {

// Hex dump of bytes[from, to) with the offset of the first byte, e.g. "@4650: 07 00 2a ..".
inline std::string hex_window(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
  std::string text = "@" + std::to_string(from) + ":";
  char cell[4];
  for (size_t i = from; i < to && i < bytes.size(); ++i) {
    std::snprintf(cell, sizeof cell, " %02x", bytes[i]);
    text += cell;
  }
  return text;
}

// Success when both byte vectors are equal; otherwise a message with both
// lengths, the number of differing bytes, the first differing offset and
// 8 bytes on either side of it in both vectors.
inline ::testing::AssertionResult bytes_equal(const std::vector<uint8_t>& expected,
                                              const std::vector<uint8_t>& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  size_t common = std::min(expected.size(), actual.size());
  size_t first = common;
  size_t differing = 0;
  for (size_t i = 0; i < common; ++i) {
    if (expected[i] != actual[i]) {
      if (first == common) first = i;
      ++differing;
    }
  }
  size_t from = first >= 8 ? first - 8 : 0;
  auto result = ::testing::AssertionFailure();
  result << "expected " << expected.size() << " bytes, got " << actual.size() << "; " << differing
         << " of the first " << common << " differ";
  if (first < common || expected.size() != actual.size()) {
    result << "; first difference at offset " << first << "\n  expected " << hex_window(expected, from, first + 9)
           << "\n  actual   " << hex_window(actual, from, first + 9);
  }
  return result;
}

// A copy of `bytes` with `values` written from `offset` on (a model of a change
// at known offsets).
inline std::vector<uint8_t> patched(std::vector<uint8_t> bytes, size_t offset, std::initializer_list<uint8_t> values) {
  if (offset + values.size() > bytes.size()) bytes.resize(offset + values.size());
  std::copy(values.begin(), values.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  return bytes;
}

// A copy of `bytes` with a little-endian 16-bit value at `offset`.
inline std::vector<uint8_t> patched_u16(std::vector<uint8_t> bytes, size_t offset, uint16_t value) {
  return patched(std::move(bytes), offset, {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)});
}

// The lines of a text, without their newlines; a final line without a newline
// counts, a newline at the very end does not start another line.
inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    result.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

}  // namespace expect

// EXPECT_BYTES_EQ(expected, actual): bytes_equal as an expectation.
#define EXPECT_BYTES_EQ(expected, actual) EXPECT_TRUE(::expect::bytes_equal((expected), (actual)))
#define ASSERT_BYTES_EQ(expected, actual) ASSERT_TRUE(::expect::bytes_equal((expected), (actual)))
