#pragma once

// Shared ground for the node command tests: a small configuration with a
// semaphore directory inside the test's own directory, and the checks that every
// editing command must pass on disk (the new file, the backup, the semaphore).

#include "fecfg/fixture.h"
#include "harness/command_run.h"
#include "harness/edit_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace nodetest {

using namespace edittest;

constexpr uint16_t RECORD_SIZE = 95 + 64;  // 512 area bits

inline const std::vector<uint8_t>& stale_backup() {
  static const std::vector<uint8_t> bytes = {'s', 't', 'a', 'l', 'e', ' ', 'b', 'a', 'k'};
  return bytes;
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

// The record addnode creates: zero but for the fields it is given.
inline fixture::Node new_node(fixture::Address address, std::string sysop, std::string password, uint8_t arc_attr,
                       uint8_t group0, uint16_t level, std::string pkt_password = "") {
  fixture::Node node;
  node.zero_filled = true;
  node.address = address;
  node.arc_dest = address;
  node.flags = 0x02;
  node.arc_attr = arc_attr;
  node.sysop_name = std::move(sysop);
  node.password = std::move(password);
  node.pkt_password = std::move(pkt_password);
  node.groups[0] = group0;
  node.security_level = level;
  return node;
}

// The old file with `node` appended to the node table: the area table moves up
// by one record, unchanged, and the count goes up by one.
inline std::vector<uint8_t> with_node(const std::vector<uint8_t>& old_bytes, const fixture::Node& node) {
  const uint16_t count = u16_at(old_bytes, 6);
  const size_t at = node_offset(old_bytes, count);
  const std::vector<uint8_t> record = fixture::node_bytes(node, u16_at(old_bytes, 4638), at);
  std::vector<uint8_t> bytes = old_bytes;
  bytes.insert(bytes.begin() + static_cast<long>(at), record.begin(), record.end());
  put_u16_at(bytes, 6, static_cast<uint16_t>(count + 1));
  return bytes;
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

}  // namespace nodetest
