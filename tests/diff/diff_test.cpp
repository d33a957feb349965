// diff through the real binary: each editing command's effect as diff shows
// it, the order and form of the lines, the JSON document, the exit codes and
// the forms with one and two files.
#include "nodes/node_fixture.h"

#include "harness/command_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace nodetest;

namespace {

// Three nodes and two areas; the first node is passive.
fixture::Config diff_config(const CommandDir& dir) {
  fixture::Config config = base_config(dir);
  fixture::Node bob = make_node(addr(7, 4321, 16), "Bob", {0, 1});
  bob.flags = 0x01;
  config.nodes = {bob, make_node(addr(7, 4321, 15), "Ann", {0}), make_node(addr(7, 4321, 17), "Cid")};
  config.areas = {make_area("ECHO.ONE", 0), make_area("ECHO.TWO", 1)};
  return config;
}

// Each command, run on the configuration, and what diff then shows between
// fastecho.bak and fastecho.cfg: what the command was meant to change, and
// nothing else.
TEST(Diff, ShowsWhatEachCommandChanged) {
  struct Case {
    std::vector<std::string> command;
    std::string lines;
  };
  const Case cases[] = {
      {{"subscribe", "15", "ECHO.TWO"}, "~ node 7:4321/15: +ECHO.TWO\n"},
      {{"unsubscribe", "16", "*"}, "~ node 7:4321/16: -ECHO.ONE -ECHO.TWO\n"},
      {{"disable", "15"}, "~ node 7:4321/15: passive no -> yes\n"},
      {{"enable", "16"}, "~ node 7:4321/16: passive yes -> no\n"},
      {{"charea", "ECHO.ONE", "P!R", "GC"}, "~ area ECHO.ONE: group A -> C\n~ area ECHO.ONE: flags +P -R\n"},
      {{"chnode", "15", "level", "20", "pwd", "secret", "attr", "hd", "groups", "AB"},
       "~ node 7:4321/15: pwd changed\n~ node 7:4321/15: level 0 -> 20\n"
       "~ node 7:4321/15: attr none -> hold/direct\n~ node 7:4321/15: groups none -> AB\n"},
      {{"rmarea", "ECHO.ONE"}, "- area ECHO.ONE\n"},
      // Matched by address: the nodes after the removed one are unchanged.
      {{"rmnode", "16"}, "- node 7:4321/16\n"},
      {{"addarea", "NEW", "New area", "A", "echomail", "passthru"}, "+ area NEW\n"},
      {{"addnode", "7:4321/20", "Joe", "pw", "", "", "1"}, "+ node 7:4321/20\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command[0]);
    CommandDir dir;
    install(dir, diff_config(dir));
    ASSERT_EQ(dir.run(c.command).exit_code, 0);
    expect_output(dir.run({"diff"}), c.lines, "", 1);
  }
}

// Every kind of record, compared by meaning, in the fixed order: header, AKAs,
// packers, group defaults, forward records, other blocks, nodes, areas.
TEST(Diff, ShowsEveryKindOfRecordInOrder) {
  CommandDir dir;
  fixture::Config old_config = diff_config(dir);
  // Zero behind the fields, so that a record that only moves has the same bytes.
  for (fixture::Node& node : old_config.nodes) node.zero_filled = true;
  for (fixture::Area& area : old_config.areas) area.zero_filled = true;
  old_config.semaphore_dir = "C:\\FE\\SEM";
  old_config.forwards = {{1, "UPLINK.REQ"}, {2, "OTHER.REQ"}};
  fixture::Area tpl = make_area("TPL", 0);
  tpl.zero_filled = true;
  old_config.group_default_size = 208;  // room for 16 node bits
  old_config.group_defaults = {{0, tpl, {0}}, {2, tpl}};
  fixture::Config new_config = old_config;
  new_config.semaphore_dir = "D:\\SEM";
  new_config.max_areas = 1024;
  new_config.akas = {addr(7, 4321, 11), addr(2, 5020, 99)};
  new_config.packers = {"ARJ", "RAR"};
  new_config.group_defaults[0].area_template.path = "C:\\NEW";
  new_config.group_defaults[0].nodes = {1};
  new_config.group_defaults[1].group = 3;
  new_config.forwards[0].request_file = "NEW.REQ";
  new_config.nodes[1].sysop_name = "Anna";
  new_config.nodes[1].pkt_password = "X";
  new_config.nodes[1].arc_size = 300;
  new_config.nodes[1].packer = 1 << 1;
  new_config.nodes[1].aka_index = 1;
  new_config.nodes[1].zero_filled = false;  // bytes no field names
  new_config.nodes.erase(new_config.nodes.begin() + 2);
  new_config.areas[0].description = "First";
  new_config.areas[0].storage = 3;
  new_config.areas[0].path = "C:\\JAM\\ONE";
  new_config.areas[1].read_security = 5;
  dir.write_file("old.cfg", fixture::build(old_config));
  dir.write_file("new.cfg", fixture::build(new_config));
  // An AKA and a packer that move take their entry's other bytes along;
  // packer index 0 names another packer now; forward position 2 is past the
  // nodes now.
  expect_output(dir.run({"diff", "old.cfg", "new.cfg"}),
                "~ header: semaphore directory \"C:\\FE\\SEM\" -> \"D:\\SEM\"\n"
                "~ header: max areas 512 -> 1024\n"
                "- aka 7:4321/10\n"
                "~ aka 7:4321/11: index 1 -> 0\n"
                "~ aka 7:4321/11: other bytes changed\n"
                "+ aka 2:5020/99\n"
                "- packer ZIP\n"
                "~ packer ARJ: index 1 -> 0\n"
                "~ packer ARJ: other bytes changed\n"
                "+ packer RAR\n"
                "~ group default A: path \"\" -> \"C:\\NEW\"\n"
                "~ group default A: nodes +7:4321/15 -7:4321/16\n"
                "+ group default D\n"
                "- group default C\n"
                "~ forward 7:4321/15: request file \"UPLINK.REQ\" -> \"NEW.REQ\"\n"
                "+ forward #2\n"
                "- forward 7:4321/17\n"
                "~ node 7:4321/16: packer ZIP -> ARJ\n"
                "~ node 7:4321/15: sysop \"Ann\" -> \"Anna\"\n"
                "~ node 7:4321/15: pktpwd changed\n"
                "~ node 7:4321/15: arcsize 0 -> 300\n"
                "~ node 7:4321/15: aka index 0 -> 1\n"
                "~ node 7:4321/15: packer ZIP -> RAR\n"
                "~ node 7:4321/15: other bytes changed\n"
                "- node 7:4321/17\n"
                "~ area ECHO.ONE: storage Passthru -> JAM\n"
                "~ area ECHO.ONE: path \"\" -> \"C:\\JAM\\ONE\"\n"
                "~ area ECHO.ONE: description \"\" -> \"First\"\n"
                "~ area ECHO.TWO: read level 0 -> 5\n",
                "", 1);
}

// Bytes no field names: the header's by their offsets, a block this tool does
// not read by its type.
TEST(Diff, HeaderBytesAndOtherBlocks) {
  CommandDir dir;
  fixture::Config old_config = base_config(dir);
  old_config.blocks = {fixture::aka_block(old_config.akas), fixture::Block{0x55, {1, 2, 3}}};
  fixture::Config new_config = old_config;
  new_config.blocks = {fixture::aka_block(old_config.akas), fixture::Block{0x55, {1, 2, 4}}, fixture::Block{0x66, {}}};
  std::vector<uint8_t> new_bytes = fixture::build(new_config);
  for (const size_t at : {size_t{100}, size_t{101}, size_t{102}, size_t{103}, size_t{200}}) new_bytes[at] ^= 0x01;
  dir.write_file("old.cfg", fixture::build(old_config));
  dir.write_file("new.cfg", new_bytes);
  expect_output(dir.run({"diff", "old.cfg", "new.cfg"}),
                "~ header: bytes 100-103 changed\n~ header: byte 200 changed\n~ block 0x0055: bytes changed\n"
                "+ block 0x0066\n",
                "", 1);
}

TEST(Diff, JsonDocument) {
  CommandDir dir;
  install(dir, diff_config(dir));
  ASSERT_EQ(dir.run({"chnode", "15", "level", "20", "pwd", "secret"}).exit_code, 0);
  expect_output(dir.run({"--json", "diff"}),
                "{\"format\":1,\"changes\":[\n"
                "{\"change\":\"~\",\"record\":\"node\",\"key\":\"7:4321/15\",\"field\":\"pwd\"},\n"
                "{\"change\":\"~\",\"record\":\"node\",\"key\":\"7:4321/15\",\"field\":\"level\",\"old\":0,\"new\":20}\n"
                "]}\n",
                "", 1);
  dir.write_file("fastecho.bak", dir.config());
  expect_output(dir.run({"--json", "diff"}), "{\"format\":1,\"changes\":[]}\n", "", 0);
}

TEST(Diff, FormsAndExitCodes) {
  CommandDir dir;
  const std::vector<uint8_t> bytes = install(dir, diff_config(dir));
  fixture::Config other = diff_config(dir);
  other.areas[1].name = "ECHO.NEW";
  dir.write_file("other.cfg", fixture::build(other));
  // The backup install wrote is no configuration.
  const std::string bak = dir.file_path("fastecho.bak");
  expect_output(dir.run({"diff"}), "", "Incorrect config " + bak + ": shorter than its 4644-byte header!\n", 2);
  // One file: against the configuration in use.
  // Matched by name: a renamed area is one removed and one added, and the
  // node's bit for it is a subscription to the added one.
  expect_output(dir.run({"diff", "other.cfg"}), "~ node 7:4321/16: +ECHO.TWO\n+ area ECHO.TWO\n- area ECHO.NEW\n", "", 1);
  expect_output(dir.run({"diff", "fastecho.cfg"}), "", "", 0);
  // Two files: the configuration in use plays no part, so none is needed.
  dir.write_file("fastecho.cfg", {1, 2, 3});
  expect_output(dir.run({"diff", "other.cfg", "other.cfg"}), "", "", 0);
  dir.write_file("copy.cfg", bytes);
  expect_output(dir.run({"diff", "copy.cfg", "other.cfg"}), "~ node 7:4321/16: +ECHO.NEW\n+ area ECHO.NEW\n- area ECHO.TWO\n", "", 1);
  expect_output(dir.run({"diff", "missing.cfg", "other.cfg"}), "",
                "Can't open missing.cfg: No such file or directory!\n", 2);
  expect_output(dir.run({"diff", "other.cfg", "fastecho.cfg"}), "",
                "Incorrect config fastecho.cfg: shorter than its 4644-byte header!\n", 2);
  const RunResult extra = dir.run({"diff", "a", "b", "c"});
  EXPECT_EQ(extra.err, "tarvik: too many words for diff: 'c'\n");
  EXPECT_EQ(extra.exit_code, 1);
}

// Group-defaults entries too short for their fields (a header that gives them
// 0 bytes) are compared as the block's bytes: no endless walk, no read past
// the block, and a dry run of an edit on such a file works.
TEST(Diff, GroupDefaultsWithoutRoomForTheirFields) {
  CommandDir dir;
  fixture::Config config = diff_config(dir);
  config.group_default_size = 0;
  install(dir, config);
  dir.write_file("fastecho.bak", fixture::build(config));
  expect_output(dir.run({"diff"}), "", "", 0);
  expect_output(dir.run({"-n", "disable", "15"}), "would change node 7:4321/15: passive no -> yes\n",
                "Dry run: nothing was written\n", 0);
}

}  // namespace
