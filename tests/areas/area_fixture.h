#pragma once

// Shared ground for the area editing command tests (charea, rmarea, addarea): a
// small configuration whose semaphore directory lies inside the test's own
// directory, the file offsets the expected bytes are patched at, and the checks
// every editing run must pass on disk.

#include "fecfg/fixture.h"
#include "harness/command_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace areatest {

constexpr size_t HEADER = 4644;
constexpr size_t AREA_SIZE = 190;

inline fixture::Address addr(uint16_t zone, uint16_t net, uint16_t node, uint16_t point = 0) {
  return fixture::Address{zone, net, node, point};
}

inline fixture::Node make_node(fixture::Address address, std::vector<uint16_t> areas = {}) {
  fixture::Node node;
  node.address = address;
  node.sysop_name = "Sysop";
  node.areas = std::move(areas);
  return node;
}

// An echomail area; `storage` 7 is passthru.
inline fixture::Area make_area(std::string name, uint16_t number, uint8_t storage = 7, uint16_t board = 0) {
  fixture::Area area;
  area.name = std::move(name);
  area.number = number;
  area.storage = storage;
  area.board = board;
  area.description = "Area " + area.name;
  return area;
}

inline fixture::Config base_config(const CommandDir& dir) {
  fixture::Config config;
  config.semaphore_dir = dir.file_path("sem");
  config.akas = {addr(2, 5020, 1), addr(2, 5020, 2)};
  config.packers = {"ZIP"};
  return config;
}

// Writes the configuration and the empty semaphore directory; returns the bytes.
inline std::vector<uint8_t> install(const CommandDir& dir, const fixture::Config& config) {
  std::vector<uint8_t> bytes = fixture::build(config);
  dir.write_config(bytes);
  if (!dir.exists("sem")) dir.make_dir("sem");
  return bytes;
}

// The board field of an area that has no HMB board.
constexpr uint16_t NO_BOARD = 16384;

// The table of the addarea tests. Numbers 0, 1, 3, 4, 5 in use: the next is 2. HMB boards 1 and 2 in use; the
// MSG area's board field holds 3, which is no board.
inline fixture::Config addarea_config(const CommandDir& dir) {
  fixture::Config config = base_config(dir);
  config.nodes = {make_node(addr(2, 5020, 15), {0, 1, 3})};
  config.areas = {make_area("ECHO.ONE", 0), make_area("ECHO.TWO", 1), make_area("HMB.ONE", 3, 0, 1),
                  make_area("HMB.TWO", 4, 0, 2), make_area("MSG.X", 5, 1, 3)};
  config.areas[4].path = "C:\\FE\\MSG\\X";
  return config;
}

// A record as addarea makes it without a template: zeros and the given fields.
inline fixture::Area new_area(std::string name, std::string description, uint8_t group, uint8_t type,
                              uint8_t storage, uint16_t board, uint16_t number, std::string path = "") {
  fixture::Area area;
  area.zero_filled = true;
  area.name = std::move(name);
  area.description = std::move(description);
  area.group = group;
  area.type = type;
  area.storage = storage;
  area.board = board;
  area.number = number;
  area.path = std::move(path);
  return area;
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

// Offsets within a file, read from its own header.
inline size_t node_offset(const std::vector<uint8_t>& file, size_t index) {
  return HEADER + u32_at(file, 4640) + index * u16_at(file, 4638);
}
inline size_t area_offset(const std::vector<uint8_t>& file, size_t index) {
  return node_offset(file, u16_at(file, 6)) + index * AREA_SIZE;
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

inline void expect_semaphore_released(const CommandDir& dir) {
  EXPECT_TRUE(dir.list("sem").empty()) << "semaphore file left behind";
}

// A run that saved: the new file is `expected`, the backup is the previous file
// byte for byte, no working file is left and the semaphore is gone.
inline void expect_saved(const CommandDir& dir, const std::vector<uint8_t>& old_bytes,
                         const std::vector<uint8_t>& expected) {
  EXPECT_TRUE(same_bytes(dir.config(), expected)) << "fastecho.cfg";
  ASSERT_TRUE(dir.exists("fastecho.bak"));
  EXPECT_TRUE(same_bytes(dir.read_file("fastecho.bak"), old_bytes)) << "fastecho.bak";
  EXPECT_FALSE(dir.exists("fastecho.new"));
  expect_semaphore_released(dir);
}

// A run that changed nothing: the file as it was, and no backup made.
inline void expect_untouched(const CommandDir& dir, const std::vector<uint8_t>& old_bytes) {
  EXPECT_TRUE(same_bytes(dir.config(), old_bytes)) << "fastecho.cfg";
  EXPECT_FALSE(dir.exists("fastecho.bak")) << "backup made without a change";
  EXPECT_FALSE(dir.exists("fastecho.new"));
  expect_semaphore_released(dir);
}

inline void expect_output(const RunResult& run, const std::string& out, const std::string& err, int exit_code) {
  EXPECT_EQ(run.out, out) << "standard output";
  EXPECT_EQ(run.err, err) << "standard error";
  EXPECT_EQ(run.exit_code, exit_code) << "exit code";
}

inline std::vector<std::string> words(std::string command, const std::vector<std::string>& rest) {
  std::vector<std::string> args = {std::move(command)};
  args.insert(args.end(), rest.begin(), rest.end());
  return args;
}

inline std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += (text.empty() ? "" : " ") + ("[" + a + "]");
  return text;
}

}  // namespace areatest
