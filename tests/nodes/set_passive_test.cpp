// disable / enable through the real binary: messages, exit codes and the file.
#include "nodes/node_fixture.h"

#include "harness/command_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace nodetest;

namespace {

fixture::Config passive_config(const CommandDir& dir) {
  fixture::Config config = base_config(dir);
  config.nodes = {make_node(addr(7, 4321, 15), "Ann"), make_node(addr(7, 4321, 15, 2), "Ann's point"),
                  make_node(addr(7, 4321, 20), "Bob"), make_node(addr(7, 4321, 30), "Cid"),
                  make_node(addr(7, 4321, 30), "Cid again"), make_node(addr(7, 100, 15), "Dan")};
  config.nodes[2].flags = 0x03;  // passive, added by the tool
  config.nodes[3].flags = 0xF2;  // FastEcho's other bits
  config.nodes[4].flags = 0x01;  // a passive duplicate behind an active record
  config.nodes[5].flags = 0x01;
  config.areas = {make_area("ECHO.ONE", 0)};
  return config;
}

struct Case {
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int exit_code;
  int node;         // the record whose flags change, or -1
  uint8_t flags;    // its flags afterwards
};

TEST(SetPassive, MessagesExitCodesAndFile) {
  const Case cases[] = {
      {{"disable", "15"}, "", "", 0, 0, 0x01},
      {{"DISABLE", "15.2"}, "", "", 0, 1, 0x01},
      {{"disable", "7:4321/15xyz"}, "", "", 0, 0, 0x01},
      // A second address is no part of the command: a line built wrongly.
      {{"disable", "15", "20"}, "", "tarvik: too many words for disable: '20'\n", 1, -1, 0},
      {{"disable", "100/15"}, "100/15 already passive\n", "", 0, -1, 0},
      {{"enable", "20"}, "", "", 0, 2, 0x02},
      {{"enable", "7:4321/15"}, "7:4321/15 already active\n", "", 0, -1, 0},
      {{"disable", "30"}, "", "", 0, 3, 0xF3},
      // The first record of an address decides, even when a later one differs.
      {{"enable", "30"}, "30 already active\n", "", 0, -1, 0},
      {{"disable", "99"}, "", "No such user\n", 1, -1, 0},
      {{"enable", "7:4321/15.1"}, "", "No such user\n", 1, -1, 0},
      {{"disable", "x15"}, "", "x15 is not valid ftn-address!\n", 1, -1, 0},
      {{"enable", ""}, "", " is not valid ftn-address!\n", 1, -1, 0},
      // An address is one node: 131071 does not wrap to the wildcard 65535, and
      // 65535 or a node of 65534 below net 100 are plain numbers.
      {{"disable", "131071"}, "", "131071 is not valid ftn-address!\n", 1, -1, 0},
      {{"disable", "7:4321/65535"}, "", "No such user\n", 1, -1, 0},
      {{"disable", "7:65535/15"}, "", "No such user\n", 1, -1, 0},
      {{"disable", "7:10/65534"}, "", "No such user\n", 1, -1, 0},
      {{"disable", "7:4321/*"}, "", "7:4321/* is not valid ftn-address!\n", 1, -1, 0},
      {{"disable", "7:4321/15.2.1"}, "", "7:4321/15.2.1 is not valid ftn-address!\n", 1, -1, 0},
      {{"disable", "7:4321/15/2"}, "", "7:4321/15/2 is not valid ftn-address!\n", 1, -1, 0},
      {{"disable", "7:4321/15@fidonet"}, "", "", 0, 0, 0x01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    CommandDir dir;
    fixture::Config config = passive_config(dir);
    const std::vector<uint8_t> old_bytes = install(dir, config);
    expect_output(dir.run(c.args), c.out, c.err, c.exit_code);
    if (c.node < 0) {
      expect_untouched(dir, old_bytes);
    } else {
      config.nodes[static_cast<size_t>(c.node)].flags = c.flags;
      expect_saved(dir, old_bytes, fixture::build(config));
    }
  }
}

TEST(SetPassive, DisableThenEnableRestoresTheFile) {
  CommandDir dir;
  const std::vector<uint8_t> old_bytes = install(dir, passive_config(dir));
  expect_output(dir.run({"disable", "15"}), "", "", 0);
  expect_output(dir.run({"enable", "15"}), "", "", 0);
  EXPECT_TRUE(same_bytes(dir.config(), old_bytes));
  expect_clean_directory(dir);
}

}  // namespace

namespace {

// Every node command hands a failed save on as its exit code, with the
// configuration as it was and the semaphore released.
TEST(NodeCommandSave, FailedSaveEndsWithTwo) {
  SKIP_ON_WINDOWS("the preloaded fault shim");
  struct SaveCase {
    std::vector<std::string> args;
    std::string out;
  };
  const SaveCase cases[] = {
      {{"disable", "15"}, ""},
      {{"subscribe", "15", "ECHO.TWO"}, "15 subscribed to ECHO.TWO\n"},
      {{"chnode", "15", "level", "3"}, ""},
      {{"rmnode", "15"}, ""},
      {{"addnode", "40", "New", "pw", "", "", "1"}, ""},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.args[0]);
    CommandDir dir;
    fixture::Config config = passive_config(dir);
    config.areas.push_back(make_area("ECHO.TWO", 1));
    const std::vector<uint8_t> old_bytes = install(dir, config);
    RunOptions options;
    options.fault = "write:fastecho.new:ENOSPC";
    const RunResult run = dir.run(c.args, options);
    EXPECT_EQ(run.exit_code, failed_save_exit_code());
    EXPECT_EQ(run.out, c.out);
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
    EXPECT_TRUE(same_bytes(dir.config(), old_bytes));
    EXPECT_FALSE(dir.exists("fastecho.new"));
    EXPECT_TRUE(dir.list("sem").empty());
  }
}

}  // namespace
