// chnode through the real binary: every parameter, its messages, and the record afterwards.
#include "nodes/node_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace nodetest;

namespace {

fixture::Config chnode_config(const CommandDir& dir) {
  fixture::Config config = base_config(dir);
  fixture::Node ann = make_node(addr(7, 4321, 15), "Ann", {0});
  ann.password = "OLDPW";
  ann.pkt_password = "PKTOLD";
  ann.security_level = 10;
  ann.arc_size = 500;
  ann.arc_attr = 0xF9;  // hold, not direct, and FastEcho's upper bits
  ann.groups[0] = 0x80;  // group A
  fixture::Node dup = make_node(addr(7, 4321, 15), "Ann again");
  dup.password = "DUP";
  config.nodes = {ann, dup, make_node(addr(7, 4321, 20), "Bob")};
  config.areas = {make_area("ECHO.ONE", 0)};
  return config;
}

using Change = std::function<void(fixture::Node&)>;

struct Case {
  std::vector<std::string> args;  // after "chnode"
  std::string out;
  std::string err;
  int exit_code;
  Change change;  // applied to the first node for the expected file; empty: no save
};

const std::string NO_CHANGES = "No changes made\n";

TEST(Chnode, ParametersMessagesAndFile) {
  const Case cases[] = {
      {{"15", "pwd", "newpass1"}, "", "", 0, [](fixture::Node& n) { n.password = "NEWPASS1"; }},
      {{"15", "PWD", "abcdefghij"}, "", "Password truncated to eight chars\n", 0,
       [](fixture::Node& n) { n.password = "ABCDEFGH"; }},
      {{"15", "pwd", "oldpw"}, NO_CHANGES, "", 0, {}},
      {{"15", "pwd", "oldpwxyz9"}, "", "Password truncated to eight chars\n", 0,
       [](fixture::Node& n) { n.password = "OLDPWXYZ"; }},
      {{"15", "pktpwd", "123456789"}, "", "Pkt password truncated to eight chars\n", 0,
       [](fixture::Node& n) { n.pkt_password = "12345678"; }},
      {{"15", "PktPwd", "pktold"}, NO_CHANGES, "", 0, {}},
      {{"15", "level", "12abc"}, "", "", 0, [](fixture::Node& n) { n.security_level = 12; }},
      {{"15", "level", "65535"}, "", "", 0, [](fixture::Node& n) { n.security_level = 65535; }},
      // A number too large for the field refuses the whole command before the load,
      // whatever else it asked for.
      {{"15", "pwd", "new", "level", "65536"}, "", "Incorrect level value '65536', must be 0..65535!\n", 1, {}},
      {{"15", "LEVEL", "99999999999"}, "", "Incorrect level value '99999999999', must be 0..65535!\n", 1, {}},
      {{"15", "arcsize", "70000"}, "", "Incorrect arcsize value '70000', must be 0..65535!\n", 1, {}},
      {{"15", "level", "0"}, "", "", 0, [](fixture::Node& n) { n.security_level = 0; }},
      {{"15", "level", "10"}, NO_CHANGES, "", 0, {}},
      // A value that is no number refuses the whole command: a script's typo
      // must not pass for "No changes made". (Without "--" a word beginning
      // with "-" is an option.)
      {{"15", "--", "level", "-5"}, "", "Incorrect level value '-5' ignored\n", 1, {}},
      {{"15", "level", "x1"}, "", "Incorrect level value 'x1' ignored\n", 1, {}},
      {{"15", "pwd", "new", "level", "x1"}, "", "Incorrect level value 'x1' ignored\n", 1, {}},
      {{"15", "arcsize", "1024"}, "", "", 0, [](fixture::Node& n) { n.arc_size = 1024; }},
      {{"15", "ARCSIZE", "500k"}, NO_CHANGES, "", 0, {}},
      {{"15", "arcsize", "big"}, "", "Incorrect arcsize value 'big' ignored\n", 1, {}},
      {{"15", "attr", "D"}, "", "", 0, [](fixture::Node& n) { n.arc_attr = 0xFC; }},
      {{"15", "attr", "cd"}, "", "", 0, [](fixture::Node& n) { n.arc_attr = 0xFE; }},
      {{"15", "attr", ""}, "", "", 0, [](fixture::Node& n) { n.arc_attr = 0xF8; }},
      {{"15", "attr", "h"}, NO_CHANGES, "", 0, {}},
      {{"15", "attr", "Cx"}, "", "Unknown attributes 'Cx', attributes not changed\n", 1, {}},
      {{"15", "groups", "ab6"}, "", "", 0,
       [](fixture::Node& n) {
         n.groups[0] = 0xC0;
         n.groups[3] = 0x01;
       }},
      {{"15", "groups", ""}, "", "", 0, [](fixture::Node& n) { n.groups[0] = 0; }},
      {{"15", "groups", "a7"}, "", "Incorrect group 7 ignored\n", 1, {}},
      // An unknown name, or a name without its value, refuses the whole command,
      // also where the parameters before it were good.
      {{"15", "foo", "pwd", "newpass1"}, "", "Unknown parameter foo ignored\n", 1, {}},
      {{"15", "pwd", "newpass1", "foo", "x"}, "", "Unknown parameter foo ignored\n", 1, {}},
      {{"15", "FOO", "Bar"}, "", "Unknown parameter foo ignored\n", 1, {}},
      {{"15", "passwd", "x"}, "", "Unknown parameter passwd ignored\n", 1, {}},
      {{"15", "LEVEL"}, "", "Parameter level ignored\n", 1, {}},
      {{"15", "pwd", "newpass1", "level"}, "", "Parameter level ignored\n", 1, {}},
      // Applied in order: the later value stays.
      {{"15", "level", "20", "level", "30"}, "", "", 0, [](fixture::Node& n) { n.security_level = 30; }},
      {{"15", "pwd", "abcdefgh", "level", "7", "attr", "HD", "groups", "z", "arcsize", "64", "pktpwd", "pk123456"}, "",
       "", 0,
       [](fixture::Node& n) {
         n.password = "ABCDEFGH";
         n.security_level = 7;
         n.arc_attr = 0xFD;
         n.groups[0] = 0;
         n.groups[3] = 0x40;
         n.arc_size = 64;
         n.pkt_password = "PK123456";
       }},
      {{"99", "level", "1"}, "", "No such user\n", 1, {}},
      {{"x15", "level", "1"}, "", "x15 is not valid ftn-address!\n", 1, {}},
      // The address names one node exactly: 65535 and 65534 are numbers, not wildcards.
      {{"7:4321/65535", "level", "1"}, "", "No such user\n", 1, {}},
      {{"7:65535/65535.65535", "pwd", "x"}, "", "No such user\n", 1, {}},
      {{"131071", "level", "1"}, "", "131071 is not valid ftn-address!\n", 1, {}},
      {{"15.*", "level", "1"}, "", "15.* is not valid ftn-address!\n", 1, {}},
      {{"7:4321/15.0.1", "level", "1"}, "", "7:4321/15.0.1 is not valid ftn-address!\n", 1, {}},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    CommandDir dir;
    fixture::Config config = chnode_config(dir);
    const std::vector<uint8_t> old_bytes = install(dir, config);
    std::vector<std::string> args = {"chnode"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    expect_output(dir.run(args), c.out, c.err, c.exit_code);
    if (!c.change) {
      expect_untouched(dir, old_bytes);
    } else {
      c.change(config.nodes[0]);
      expect_saved(dir, old_bytes, fixture::build(config));
    }
  }
}

// A shorter password overwrites only its characters and its NUL: what FastEcho
// left behind the old NUL stays in the field.
TEST(Chnode, ShorterPasswordKeepsTheBytesBehindItsNul) {
  CommandDir dir;
  const std::vector<uint8_t> old_bytes = install(dir, chnode_config(dir));
  expect_output(dir.run({"chnode", "15", "pwd", "ab", "pktpwd", "q"}), "", "", 0);
  std::vector<uint8_t> expected = old_bytes;
  const size_t record = node_offset(old_bytes, 0);
  expected[record + 36] = 'A';
  expected[record + 37] = 'B';
  expected[record + 38] = 0;
  expected[record + 27] = 'Q';
  expected[record + 28] = 0;
  expect_saved(dir, old_bytes, expected);
}

// Once a parameter changed the record, the command saves even when a later one
// puts the old value back.
TEST(Chnode, ChangeFlagStaysSetWhenAValueIsRestored) {
  CommandDir dir;
  const std::vector<uint8_t> old_bytes = install(dir, chnode_config(dir));
  expect_output(dir.run({"chnode", "15", "level", "11", "level", "10"}), "", "", 0);
  expect_saved(dir, old_bytes, old_bytes);
}

// The stored password is compared as it is: one that another tool left in lower
// case differs from the upper-cased value, so the value is written.
TEST(Chnode, StoredPasswordIsComparedWithItsCase) {
  CommandDir dir;
  fixture::Config config = chnode_config(dir);
  config.nodes[0].password = "oldpw";
  config.nodes[0].pkt_password = "pktold";
  const std::vector<uint8_t> old_bytes = install(dir, config);
  expect_output(dir.run({"chnode", "15", "pwd", "OLDPW", "pktpwd", "pktold"}), "", "", 0);
  config.nodes[0].password = "OLDPW";
  config.nodes[0].pkt_password = "PKTOLD";
  expect_saved(dir, old_bytes, fixture::build(config));
}

}  // namespace
