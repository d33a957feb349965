#pragma once

// What the tests of the editing commands share: reading and patching the
// integers of a file by offset (from the file's own header, independent of the
// tool's layout code), byte comparisons that name the first difference, and the
// comparison of a run's three outputs.

#include "fecfg/fixture.h"
#include "harness/command_run.h"
#include "harness/expect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace edittest {

constexpr size_t HEADER = 4644;
constexpr size_t AREA_SIZE = 190;

inline fixture::Address addr(uint16_t zone, uint16_t net, uint16_t node, uint16_t point = 0) {
  return fixture::Address{zone, net, node, point};
}

inline uint16_t u16_at(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint16_t>(bytes.at(offset) | (bytes.at(offset + 1) << 8));
}
inline void put_u16_at(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
  bytes.at(offset) = static_cast<uint8_t>(value);
  bytes.at(offset + 1) = static_cast<uint8_t>(value >> 8);
}
inline uint32_t u32_at(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint32_t>(u16_at(bytes, offset)) | (static_cast<uint32_t>(u16_at(bytes, offset + 2)) << 16);
}

// Where node record `index` and area record `index` begin in a file.
inline size_t node_offset(const std::vector<uint8_t>& file, size_t index) {
  return HEADER + u32_at(file, 4640) + index * u16_at(file, 4638);
}
inline size_t area_offset(const std::vector<uint8_t>& file, size_t index) {
  return node_offset(file, u16_at(file, 6)) + index * AREA_SIZE;
}

inline ::testing::AssertionResult same_bytes(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected) {
  return expect::bytes_equal(expected, actual);
}

inline void expect_output(const RunResult& run, const std::string& out, const std::string& err, int exit_code) {
  EXPECT_EQ(run.out, out) << "standard output";
  EXPECT_EQ(run.err, err) << "standard error";
  EXPECT_EQ(run.exit_code, exit_code) << "exit code";
}

}  // namespace edittest
