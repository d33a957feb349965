// addnode through the real binary: argument checks, the new record, and the file afterwards.
#include "nodes/node_fixture.h"

#include "harness/command_run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

using namespace nodetest;

namespace {

fixture::Config addnode_config(const CommandDir& dir) {
  fixture::Config config = base_config(dir);
  config.max_node_count = 10;
  config.nodes = {make_node(addr(7, 4321, 15), "Ann", {0}), make_node(addr(7, 4321, 20), "Bob", {5})};
  config.areas = {make_area("ECHO.ONE", 0), make_area("ECHO.TWO", 5)};
  return config;
}

const std::string NAME_35 = "Johann Sebastian Bach of Eisenach X";  // 35 characters

struct Case {
  std::vector<std::string> args;  // after "addnode"
  std::string out;
  std::string err;
  int exit_code;
  std::optional<fixture::Node> added;  // none: refused, file untouched
};

TEST(Addnode, ArgumentsMessagesAndFile) {
  const Case cases[] = {
      {{"25", "John Doe", "secret", "hd", "AB", "100"}, "", "", 0,
       new_node(addr(7, 4321, 25), "John Doe", "SECRET", 0x05, 0xC0, 100)},
      {{"8:1/2.3", "Point", "pw", "", "", "0", "pkt"}, "", "", 0,
       new_node(addr(8, 1, 2, 3), "Point", "PW", 0x00, 0x00, 0, "PKT")},
      {{"100/7", "X", "pw", "Cn", "h", "65535", "p"}, "", "", 0,
       new_node(addr(7, 100, 7), "X", "PW", 0x00, 0x01, 65535, "P")},
      // A word after the packet password is no part of the node: a line built wrongly.
      {{"100/7", "X", "pw", "Cn", "h", "65535", "p", "extra"}, "", "tarvik: too many words for addnode: 'extra'\n", 1,
       std::nullopt},
      // A level above 65535 is refused, not stored as 4464.
      {{"100/7", "X", "pw", "Cn", "h", "70000"}, "", "Incorrect security level 70000!\n", 1, std::nullopt},
      {{"100/7", "X", "pw", "Cn", "h", "99999999999"}, "", "Incorrect security level 99999999999!\n", 1,
       std::nullopt},
      // An address a record already has is refused; the point makes another address.
      {{"15", "Ann twice", "pw", "c", "a", "5"}, "", "Node 7:4321/15 already exists!\n", 1, std::nullopt},
      {{"7:4321/15.0@fidonet", "Ann twice", "pw", "c", "a", "5"}, "", "Node 7:4321/15 already exists!\n", 1,
       std::nullopt},
      {{"15.1", "Ann's point", "pw", "c", "a", "5"}, "", "", 0,
       new_node(addr(7, 4321, 15, 1), "Ann's point", "PW", 0x02, 0x80, 5)},
      {{"26", NAME_35, "pw", "d", "", "12abc"}, "", "", 0, new_node(addr(7, 4321, 26), NAME_35, "PW", 0x04, 0, 12)},
      {{"27", NAME_35 + "YZ", "abcdefghi", "", "", "1", "jklmnopqr"},
       "Sysop name truncated to 35 chars\nPassword truncated to 8 chars\nPKT password truncated to 8 chars\n", "",
       0, new_node(addr(7, 4321, 27), NAME_35, "ABCDEFGH", 0, 0, 1, "JKLMNOPQ")},
      // A group list with a typo is refused whole, at its first bad character.
      {{"28", "Zed", "abcdefgh", "", "a7!", "1"}, "", "Incorrect group 7 ignored\n", 1, std::nullopt},
      {{"29", "Zed", "pw", "x", "", "1"}, "", "Incorrect attributes 'x'!\n", 1, std::nullopt},
      {{"29", "Zed", "pw", "cd?", "", "1"}, "", "Incorrect attributes 'cd?'!\n", 1, std::nullopt},
      // After "--" a word beginning with "-" is no option.
      {{"--", "29", "Zed", "pw", "", "", "-1"}, "", "Incorrect security level -1!\n", 1, std::nullopt},
      {{"29", "Zed", "pw", "", "", "level"}, "", "Incorrect security level level!\n", 1, std::nullopt},
      {{"29", "Zed", "pw", "", "", ""}, "", "Incorrect security level !\n", 1, std::nullopt},
      // Notices come before the refusals; the attributes are checked before the
      // groups, and the groups before the level.
      {{"29", NAME_35 + "!", "pw", "q", "7", "x"}, "Sysop name truncated to 35 chars\n",
       "Incorrect attributes 'q'!\n", 1, std::nullopt},
      {{"29", "Zed", "pw", "", "7", "x"}, "", "Incorrect group 7 ignored\n", 1, std::nullopt},
      {{"x29", "Zed", "pw", "", "", "1"}, "", "x29 is not valid FTN-address!\n", 1, std::nullopt},
      // One node, as typed: no wildcard, no second separator, no number that wraps.
      {{"2:5020/16.1.2", "Zed", "pw", "", "", "1"}, "", "2:5020/16.1.2 is not valid FTN-address!\n", 1,
       std::nullopt},
      {{"2:5020/*", "Zed", "pw", "", "", "1"}, "", "2:5020/* is not valid FTN-address!\n", 1, std::nullopt},
      {{"70000", "Zed", "pw", "", "", "1"}, "", "70000 is not valid FTN-address!\n", 1, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += "'" + a + "' ";
    SCOPED_TRACE(trace);
    CommandDir dir;
    const std::vector<uint8_t> old_bytes = install(dir, addnode_config(dir));
    std::vector<std::string> args = {"addnode"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    expect_output(dir.run(args), c.out, c.err, c.exit_code);
    if (!c.added) {
      expect_untouched(dir, old_bytes);
    } else {
      expect_saved(dir, old_bytes, with_node(old_bytes, *c.added));
    }
  }
}

TEST(Addnode, UpToTheMaximumNodeCount) {
  CommandDir dir;
  fixture::Config config = addnode_config(dir);
  config.max_node_count = 3;
  const std::vector<uint8_t> old_bytes = install(dir, config);
  expect_output(dir.run({"addnode", "25", "Joe", "pw", "", "", "1"}), "", "", 0);
  const std::vector<uint8_t> full = with_node(old_bytes, new_node(addr(7, 4321, 25), "Joe", "PW", 0, 0, 1));
  expect_saved(dir, old_bytes, full);

  dir.write_file("fastecho.bak", stale_backup());
  expect_output(dir.run({"addnode", "26", "Joe", "pw", "", "", "1"}), "",
                "Can't add node: max node count exceeded!\n"
                "Use \"fesetup -R<n>,<a>\" to increase maximum node records\n",
                1);
  expect_untouched(dir, full);
}

// A damaged header that counts more nodes than its maximum gets no further record.
TEST(Addnode, CountAboveTheMaximumIsRefused) {
  CommandDir dir;
  fixture::Config config = addnode_config(dir);
  config.max_node_count = 1;
  const std::vector<uint8_t> old_bytes = install(dir, config);
  expect_output(dir.run({"addnode", "25", "Joe", "pw", "", "", "1"}), "",
                "Can't add node: max node count exceeded!\n"
                "Use \"fesetup -R<n>,<a>\" to increase maximum node records\n",
                1);
  expect_untouched(dir, old_bytes);
}

// With no areas the new record becomes the end of the file; with no nodes it
// follows the extension area directly.
TEST(Addnode, EmptyTables) {
  for (bool no_nodes : {false, true}) {
    SCOPED_TRACE(no_nodes ? "no nodes" : "no areas");
    CommandDir dir;
    fixture::Config config = addnode_config(dir);
    if (no_nodes)
      config.nodes.clear();
    else
      config.areas.clear();
    const std::vector<uint8_t> old_bytes = install(dir, config);
    expect_output(dir.run({"addnode", "25", "Joe", "pw", "h", "b", "3"}), "", "", 0);
    expect_saved(dir, old_bytes, with_node(old_bytes, new_node(addr(7, 4321, 25), "Joe", "PW", 0x01, 0x40, 3)));
  }
}

// A refused argument is refused before the configuration is touched: no message
// of the store even without a file, and no wait while FastEcho is busy.
TEST(Addnode, ArgumentRefusalsComeBeforeTheLoad) {
  SKIP_ON_WINDOWS("signals");
  {
    CommandDir dir;
    expect_output(dir.run({"addnode", "25", "Joe", "pw", "z", "", "1"}), "", "Incorrect attributes 'z'!\n", 1);
    expect_output(dir.run({"addnode", "25", "Joe", "pw", "", "", "x"}), "", "Incorrect security level x!\n", 1);
    expect_output(dir.run({"addnode", "2:5020/*", "Joe", "pw", "", "", "1"}), "",
                  "2:5020/* is not valid FTN-address!\n", 1);
    EXPECT_FALSE(dir.exists("fastecho.cfg"));
  }
  {
    CommandDir dir;
    const std::vector<uint8_t> old_bytes = install(dir, addnode_config(dir));
    dir.write_text("sem/febusy.1", "");
    // A run that waited for the semaphore would still be waiting when the
    // signal comes, and end with 4 and "Fastecho busy, waiting...".
    RunOptions slow;
    slow.second_ms = 1000;
    slow.signal = SIGTERM;
    slow.signal_after_ms = 5000;
    expect_output(dir.run({"addnode", "25", "Joe", "pw", "z", "", "1"}, slow), "", "Incorrect attributes 'z'!\n", 1);
    EXPECT_TRUE(same_bytes(dir.config(), old_bytes));
    EXPECT_EQ(dir.list("sem"), std::vector<std::string>{"febusy.1"});
  }
}

// The address is completed from the main address of the loaded file, not from
// anything fixed.
TEST(Addnode, PartialAddressUsesTheMainAddress) {
  CommandDir dir;
  fixture::Config config = addnode_config(dir);
  config.akas = {addr(2, 5020, 100)};
  const std::vector<uint8_t> old_bytes = install(dir, config);
  expect_output(dir.run({"addnode", ".4", "Joe", "pw", "", "", "1"}), "", "", 0);
  expect_saved(dir, old_bytes, with_node(old_bytes, new_node(addr(2, 5020, 100, 4), "Joe", "PW", 0, 0, 1)));
}

}  // namespace

// node_count is a 16-bit field: a table of 65535 records is full even when a
// damaged header reserves fewer, and the refusal is the one for a full table.
TEST(Addnode, FullSixteenBitTableIsRefused) {
  CommandDir dir;
  fixture::Config config = addnode_config(dir);
  config.node_record_size = 95;
  config.max_node_count = 100;
  config.nodes.assign(65535, make_node(addr(7, 4321, 15), "Ann"));
  const std::vector<uint8_t> old_bytes = install(dir, config);
  expect_output(dir.run({"addnode", "25", "Joe", "pw", "", "", "1"}), "",
                "Can't add node: max node count exceeded!\n"
                "Use \"fesetup -R<n>,<a>\" to increase maximum node records\n",
                1);
  expect_untouched(dir, old_bytes);
}
