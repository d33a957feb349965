#pragma once

// Shared ground for the node command tests: a small configuration with a
// semaphore directory inside the test's own directory, and the checks that every
// editing command must pass on disk (the new file, the backup, the semaphore).

#include "fecfg/fixture.h"
#include "harness/command_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace nodetest {

constexpr size_t HEADER = 4644;
constexpr uint16_t RECORD_SIZE = 95 + 64;  // 512 area bits

inline const std::vector<uint8_t>& stale_backup() {
  static const std::vector<uint8_t> bytes = {'s', 't', 'a', 'l', 'e', ' ', 'b', 'a', 'k'};
  return bytes;
}

inline fixture::Address addr(uint16_t zone, uint16_t net, uint16_t node, uint16_t point = 0) {
  return fixture::Address{zone, net, node, point};
}

inline fixture::Node make_node(fixture::Address address, std::string sysop, std::vector<uint16_t> areas = {}) {
  fixture::Node node;
  node.address = address;
  node.sysop_name = std::move(sysop);
  node.areas = std::move(areas);
  return node;
}

inline fixture::Area make_area(std::string name, uint16_t number) {
  fixture::Area area;
  area.name = std::move(name);
  area.number = number;
  area.storage = 7;
  return area;
}

// The main address is 7:4321/10, as in FastEcho's own examples.
inline fixture::Config base_config(const CommandDir& dir) {
  fixture::Config config;
  config.semaphore_dir = dir.file_path("sem");
  config.akas = {addr(7, 4321, 10), addr(7, 4321, 11)};
  config.packers = {"ZIP", "ARJ"};
  config.node_record_size = RECORD_SIZE;
  return config;
}

// Writes the configuration, a stale backup and the empty semaphore directory;
// returns the bytes written.
inline std::vector<uint8_t> install(const CommandDir& dir, const fixture::Config& config) {
  std::vector<uint8_t> bytes = fixture::build(config);
  dir.write_config(bytes);
  dir.write_file("fastecho.bak", stale_backup());
  if (!dir.exists("sem")) dir.make_dir("sem");
  return bytes;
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

// Where node record `index` begins in a file (read from its own header).
inline size_t node_offset(const std::vector<uint8_t>& file, size_t index) {
  return HEADER + u32_at(file, 4640) + index * u16_at(file, 4638);
}

// Byte-vector comparison that names the first difference instead of dumping both.
inline ::testing::AssertionResult same_bytes(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected) {
  const size_t common = std::min(actual.size(), expected.size());
  for (size_t i = 0; i < common; ++i) {
    if (actual[i] != expected[i])
      return ::testing::AssertionFailure() << "first difference at offset " << i << ": 0x" << std::hex
                                           << int{actual[i]} << " instead of 0x" << int{expected[i]} << std::dec
                                           << " (lengths " << actual.size() << " and " << expected.size() << ")";
  }
  if (actual.size() != expected.size())
    return ::testing::AssertionFailure() << "length " << actual.size() << " instead of " << expected.size();
  return ::testing::AssertionSuccess();
}

// The names the directory holds after a run: the binary, the configuration, the
// backup and the semaphore directory, the files the test wrote itself (`extras`),
// and nothing else (no fastecho.new left over).
inline void expect_clean_directory(const CommandDir& dir, const std::vector<std::string>& extras = {}) {
  std::vector<std::string> expected = {"fastecho.bak", "fastecho.cfg", "sem", "tarvik"};
  expected.insert(expected.end(), extras.begin(), extras.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir.list(), expected);
  EXPECT_TRUE(dir.list("sem").empty()) << "semaphore file left behind";
}

// A run that saved: the new file is `expected`, the backup is the previous file.
inline void expect_saved(const CommandDir& dir, const std::vector<uint8_t>& old_bytes,
                         const std::vector<uint8_t>& expected, const std::vector<std::string>& extras = {}) {
  EXPECT_TRUE(same_bytes(dir.config(), expected)) << "fastecho.cfg";
  EXPECT_TRUE(same_bytes(dir.read_file("fastecho.bak"), old_bytes)) << "fastecho.bak";
  expect_clean_directory(dir, extras);
}

// A run that changed nothing: the file and the old backup are as they were.
inline void expect_untouched(const CommandDir& dir, const std::vector<uint8_t>& old_bytes) {
  EXPECT_TRUE(same_bytes(dir.config(), old_bytes)) << "fastecho.cfg";
  EXPECT_TRUE(same_bytes(dir.read_file("fastecho.bak"), stale_backup())) << "fastecho.bak";
  expect_clean_directory(dir);
}

inline void expect_output(const RunResult& run, const std::string& out, const std::string& err, int exit_code) {
  EXPECT_EQ(run.out, out) << "standard output";
  EXPECT_EQ(run.err, err) << "standard error";
  EXPECT_EQ(run.exit_code, exit_code) << "exit code";
}

}  // namespace nodetest
