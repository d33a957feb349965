#pragma once

// Shared ground for the area editing command tests (charea, rmarea, addarea): a
// small configuration whose semaphore directory lies inside the test's own
// directory, the file offsets the expected bytes are patched at, and the checks
// every editing run must pass on disk.

#include "fecfg/fixture.h"
#include "harness/command_run.h"
#include "harness/edit_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace areatest {

using namespace edittest;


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

// Every area editing command hands on the load's and the save's failures as its
// exit code, with the configuration as it was and no semaphore left behind:
// `args` would change the configuration that `make_config` writes; `save_out` is
// what the command prints before the save.
inline void expect_store_failures_passed_on(fixture::Config (*make_config)(const CommandDir&),
                                            const std::vector<std::string>& args, const std::string& save_out) {
  {
    SCOPED_TRACE("a file too short to be a configuration");
    CommandDir dir;
    std::vector<uint8_t> bytes = install(dir, make_config(dir));
    bytes.resize(4643);
    dir.write_config(bytes);
    expect_output(dir.run(args), "", "Incorrect config!\n", 2);
    expect_untouched(dir, bytes);
  }
  // The failing write is made by the preloaded fault shim, which Windows has not.
  if (!on_windows()) {
    SCOPED_TRACE("a save that fails");
    CommandDir dir;
    const std::vector<uint8_t> old_bytes = install(dir, make_config(dir));
    RunOptions options;
    options.fault = "write:fastecho.new:ENOSPC";
    const RunResult run = dir.run(args, options);
    EXPECT_EQ(run.exit_code, failed_save_exit_code());
    EXPECT_EQ(run.out, save_out);
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
    expect_untouched(dir, old_bytes);
  }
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
