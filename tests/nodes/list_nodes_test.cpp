// list nodes through the real binary: the columns, the masks and the messages,
// and that it only reads.
#include "nodes/node_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace nodetest;

namespace {

fixture::Config list_config(const CommandDir& dir) {
  fixture::Config config = base_config(dir);
  config.areas = {make_area("ECHO.ZERO", 0), make_area("ECHO.ONE", 1), make_area("ECHO.TWIN", 1),
                  make_area("ECHO.FAR", 600)};
  fixture::Node widest = make_node(addr(65535, 65535, 65535, 65535), std::string(35, 'W'), {0});
  widest.flags = 0xFF;  // passive, and FastEcho's other bits
  fixture::Node nameless = make_node(addr(7, 4321, 15), "", {});
  // Bit 1 has two areas (a damaged file), bit 5 none.
  fixture::Node counted = make_node(addr(7, 4321, 15, 2), "Ann's point", {0, 1, 5});
  counted.flags = 0xFE;  // every bit but passive
  config.nodes = {make_node(addr(7, 4321, 20), "Bob Smith", {1}), widest, nameless, counted};
  return config;
}

const char BOB[] = "7:4321/20               active      2 Bob Smith\n";
const char WIDEST[] = "65535:65535/65535.65535 passive     1 WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW\n";
const char NAMELESS[] = "7:4321/15               active      0\n";
const char POINT[] = "7:4321/15.2             active      3 Ann's point\n";

TEST(ListNodes, ColumnsMasksAndMessages) {
  const std::string every = std::string(BOB) + WIDEST + NAMELESS + POINT;
  struct Case {
    std::vector<std::string> masks;  // after "list nodes"
    std::string stdin_text;
    std::string out;
    std::string err;
    int exit_code;
  };
  const Case cases[] = {
      {{}, "", every, "", 0},
      {{"all"}, "", every, "", 0},
      {{"ALL"}, "", every, "", 0},
      {{"*"}, "", every, "", 0},
      {{"15.*"}, "", std::string(NAMELESS) + POINT, "", 0},
      // Each mask on its own, in the order given; a node that two match is listed twice.
      {{"20", "7:*"}, "", std::string(BOB) + BOB + NAMELESS + POINT, "", 0},
      {{"3:*", "20"}, "", std::string("No such user 3:*\n") + BOB, "", 0},
      {{"x15", "20"}, "", BOB, "x15 is not valid FTN-address mask!\n", 0},
      // A zone of 65535 is FastEcho's wildcard: every node.
      {{"@-"}, "15\n\n65535:*\n", std::string(NAMELESS) + every, "", 0},
      // A number no node can have is refused before the file is read.
      {{"65536"}, "", "", "65536 is not valid FTN-address mask!\n", 1},
  };
  for (const Case& c : cases) {
    std::string line = "list nodes";
    for (const std::string& m : c.masks) line += " " + m;
    SCOPED_TRACE(line);
    CommandDir dir;
    const std::vector<uint8_t> bytes = install(dir, list_config(dir));
    // A report takes no semaphore: another program's busy file does not stop it.
    dir.write_text("sem/febusy.1", "");
    std::vector<std::string> args = {"LIST", "Nodes"};
    args.insert(args.end(), c.masks.begin(), c.masks.end());
    RunOptions options;
    options.stdin_text = c.stdin_text;
    expect_output(dir.run(args, options), c.out, c.err, c.exit_code);
    EXPECT_TRUE(same_bytes(dir.config(), bytes));
    EXPECT_TRUE(same_bytes(dir.read_file("fastecho.bak"), stale_backup()));
    EXPECT_EQ(dir.list("sem"), std::vector<std::string>{"febusy.1"});
  }
}

TEST(ListNodes, EmptyTableAndLoadFailures) {
  CommandDir dir;
  expect_output(dir.run({"list", "nodes"}), "",
                "Can't open " + dir.file_path("fastecho.cfg") + ": No such file or directory!\n"
                "tarvik: no configuration beside the program; name it with -c PATH or TARVIK_CONFIG\n",
                1);
  fixture::Config config = base_config(dir);
  install(dir, config);
  expect_output(dir.run({"list", "nodes"}), "No such user *\n", "", 0);
  expect_output(dir.run({"list", "nodes", "all", "2:*"}), "No such user *\nNo such user 2:*\n", "", 0);
  config.revision = 5;
  dir.write_config(fixture::build(config));
  expect_output(dir.run({"list", "nodes"}), "", "Incorrect config revision!\n", 2);
}

}  // namespace
