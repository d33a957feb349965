#pragma once

// What the tests of dump, load and edit share: a configuration with a record
// of every kind that names others (group defaults that link nodes, forward
// records whose uplinks lie inside and beyond the node table), the document
// the real binary dumps from it, read with nlohmann's ordered JSON (the
// document's sections must keep their order), and the checks of what a run
// left in its directory.

#include "fecfg/fixture.h"
#include "harness/command_run.h"
#include "harness/edit_checks.h"
#include "harness/expect.h"
#include "nodes/node_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace documenttest {

using Json = nlohmann::ordered_json;
using edittest::addr;
using edittest::expect_output;
using edittest::same_bytes;

// Three nodes (the last a point), three areas, two group defaults (the first
// links the first node) in entries of 208 bytes, room for 16 node bits, and
// two forward records, the second of which names position 7, beyond the
// three nodes.
inline fixture::Config document_config(const CommandDir& dir) {
  fixture::Config config = nodetest::base_config(dir);
  config.packer_block_type = tested_packer_block_type();
  fixture::Node bob = nodetest::make_node(addr(7, 4321, 16), "Bob", {0, 1});
  bob.flags = 0x01;
  config.nodes = {nodetest::make_node(addr(7, 4321, 15), "Ann", {0}), bob,
                  nodetest::make_node(addr(7, 4321, 17, 1), "Cid")};
  config.areas = {nodetest::make_area("ECHO.ONE", 0), nodetest::make_area("ECHO.TWO", 1),
                  nodetest::make_area("ECHO.THREE", 3)};
  fixture::Area tpl = nodetest::make_area("", 0);
  tpl.path = "C:\\FE\\NEW";
  config.group_default_size = 208;
  config.group_defaults = {{0, tpl, {0}}, {2, tpl}};
  config.forwards = {{1, "UPLINK.REQ"}, {7, "BEYOND.REQ"}};
  return config;
}

// Where document_config's blocks lie in the document.
constexpr size_t AKA_BLOCK = 0;
constexpr size_t PACKER_BLOCK = 1;
constexpr size_t GROUP_DEFAULTS_BLOCK = 2;
constexpr size_t FORWARD_BLOCK = 3;

// Writes the file as fastecho.cfg, beside an empty semaphore directory, and
// no backup: a run that saves makes one. Returns the bytes.
inline std::vector<uint8_t> install_bytes(const CommandDir& dir, std::vector<uint8_t> bytes) {
  dir.write_config(bytes);
  if (!dir.exists("sem")) dir.make_dir("sem");
  return bytes;
}
inline std::vector<uint8_t> install_config(const CommandDir& dir, const fixture::Config& config) {
  return install_bytes(dir, fixture::build(config));
}

// The document that `tarvik dump` writes; a failure of the test unless the
// dump ran cleanly.
inline std::string dump_text(const CommandDir& dir, const RunOptions& options = {}) {
  const RunResult run = dir.run({"dump"}, options);
  EXPECT_EQ(run.err, "") << "dump";
  EXPECT_EQ(run.exit_code, 0) << "dump";
  return run.out;
}
inline Json dump_json(const CommandDir& dir) { return Json::parse(dump_text(dir)); }

inline void write_document(const CommandDir& dir, const std::string& name, const Json& document) {
  dir.write_text(name, document.dump());
}

// Sets byte `offset` of a record to `value` through its "unnamed" object:
// in the stretch that holds it, or as a stretch of its own.
inline void set_unnamed_byte(Json& record, size_t offset, uint8_t value) {
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", value);
  Json& unnamed = record["unnamed"];
  for (auto& [key, bytes] : unnamed.items()) {
    const size_t start = std::stoul(key);
    std::string text = bytes.get<std::string>();
    if (offset >= start && offset < start + text.size() / 2) {
      text.replace(2 * (offset - start), 2, hex);
      bytes = text;
      return;
    }
  }
  unnamed[std::to_string(offset)] = hex;
}

// The names a run left in the directory: the binary, the configuration, the
// semaphore directory (empty), a backup when the run saved, and `extras`.
inline void expect_directory(const CommandDir& dir, bool saved, std::vector<std::string> extras = {}) {
  extras.insert(extras.end(), {"fastecho.cfg", "sem", "tarvik"});
  if (saved) extras.push_back("fastecho.bak");
  std::sort(extras.begin(), extras.end());
  EXPECT_EQ(dir.list(), extras);
  EXPECT_TRUE(dir.list("sem").empty()) << "semaphore file left behind";
}

// A run that saved `expected` over `old_bytes`, which went to fastecho.bak.
inline void expect_saved(const CommandDir& dir, const std::vector<uint8_t>& old_bytes,
                         const std::vector<uint8_t>& expected, const std::vector<std::string>& extras = {}) {
  EXPECT_TRUE(same_bytes(dir.config(), expected)) << "fastecho.cfg";
  EXPECT_TRUE(same_bytes(dir.read_file("fastecho.bak"), old_bytes)) << "fastecho.bak";
  expect_directory(dir, true, extras);
}

// A run that wrote nothing: the file is `old_bytes`, and no backup was made.
inline void expect_untouched(const CommandDir& dir, const std::vector<uint8_t>& old_bytes,
                             const std::vector<std::string>& extras = {}) {
  EXPECT_TRUE(same_bytes(dir.config(), old_bytes)) << "fastecho.cfg";
  expect_directory(dir, false, extras);
}

// Runs `args` with the other build's binary (tarvik-small when the tests run
// tarvik, and tarvik when they run tarvik-small), copied into the directory
// as other-build.
inline RunResult run_other_build(const CommandDir& dir, const std::vector<std::string>& args) {
  const std::string name = on_windows() ? "other-build.exe" : "other-build";
  if (!dir.exists(name)) {
    std::ifstream in(small_build() ? TARVIK_BINARY : TARVIK_SMALL_BINARY, std::ios::binary);
    EXPECT_TRUE(in.good()) << "can't read the other build's binary";
    dir.write_file(name, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    std::filesystem::permissions(dir.path() + "/" + name, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
  }
  RunOptions options;
  options.binary_name = name;
  return dir.run(args, options);
}

}  // namespace documenttest
