// subscribe / unsubscribe through the real binary: messages, exit codes and the area bits.
#include "nodes/node_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace nodetest;

namespace {

// Node 15 is subscribed to ECHO.ONE; the area numbers are not in table order, so
// a command that used the record position in place of the number shows up.
fixture::Config subscribe_config(const CommandDir& dir) {
  fixture::Config config = base_config(dir);
  config.nodes = {make_node(addr(7, 4321, 15), "Ann", {0}), make_node(addr(7, 4321, 15, 2), "Ann's point"),
                  make_node(addr(7, 4321, 30), "Cid", {7}), make_node(addr(7, 4321, 30), "Cid again")};
  config.areas = {make_area("ECHO.ONE", 0), make_area("ECHO.TWO", 5), make_area("LOCAL.X", 100),
                  make_area("OTHER", 9)};
  config.areas[2].type = 2;
  config.areas[3].flags = 0x08;  // a passive area is subscribed all the same
  return config;
}

struct Case {
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int exit_code;
  int node;                     // the record whose bits change, or -1 for no save
  std::vector<uint16_t> areas;  // its area numbers afterwards
};

TEST(Subscribe, MessagesExitCodesAndFile) {
  const Case cases[] = {
      {{"subscribe", "15", "ECHO.TWO"}, "15 subscribed to ECHO.TWO\n", "", 0, 0, {0, 5}},
      {{"subscribe", "15", "echo.*"},
       "15 already subscribed to ECHO.ONE\n15 subscribed to ECHO.TWO\n", "", 0, 0, {0, 5}},
      {{"subscribe", "15", "ECHO.ONE"}, "15 already subscribed to ECHO.ONE\n", "", 0, -1, {}},
      {{"subscribe", "15", "NOPE", "X*"}, "No such area NOPE\nNo such area X*\n", "", 0, -1, {}},
      {{"subscribe", "15", "NOPE", "local.?"},
       "No such area NOPE\n15 subscribed to LOCAL.X\n", "", 0, 0, {0, 100}},
      // Later masks see the bits as the earlier ones left them; one save.
      {{"subscribe", "15", "ECHO.TWO", "ECHO.*"},
       "15 subscribed to ECHO.TWO\n15 already subscribed to ECHO.ONE\n15 already subscribed to ECHO.TWO\n", "", 0,
       0, {0, 5}},
      {{"subscribe", "15", "*"},
       "15 already subscribed to ECHO.ONE\n15 subscribed to ECHO.TWO\n15 subscribed to LOCAL.X\n"
       "15 subscribed to OTHER\n",
       "", 0, 0, {0, 5, 9, 100}},
      {{"subscribe", "7:4321/15.2", "OTHER"}, "7:4321/15.2 subscribed to OTHER\n", "", 0, 1, {9}},
      {{"subscribe", "/15,x", "OTHER"}, "/15,x subscribed to OTHER\n", "", 0, 0, {0, 9}},
      {{"unsubscribe", "15", "ECHO.ONE"}, "15 unsubscribed from ECHO.ONE\n", "", 0, 0, {}},
      {{"unsubscribe", "15", "*"},
       "15 unsubscribed from ECHO.ONE\n15 already unsubscribed from ECHO.TWO\n"
       "15 already unsubscribed from LOCAL.X\n15 already unsubscribed from OTHER\n",
       "", 0, 0, {}},
      {{"unsubscribe", "15", "ECHO.TWO"}, "15 already unsubscribed from ECHO.TWO\n", "", 0, -1, {}},
      {{"unsubscribe", "15", "NOPE"}, "No such area NOPE\n", "", 0, -1, {}},
      // Only the first record of an address is changed.
      {{"subscribe", "30", "ECHO.TWO"}, "30 subscribed to ECHO.TWO\n", "", 0, 2, {5, 7}},
      {{"subscribe", "99", "ECHO.TWO"}, "", "no such user\n", 1, -1, {}},
      {{"unsubscribe", "15.1", "ECHO.ONE"}, "", "no such user\n", 1, -1, {}},
      {{"subscribe", "x15", "ECHO.TWO"}, "", "x15 is not valid ftn-address!\n", 1, -1, {}},
      {{"subscribe", " 15", "ECHO.TWO"}, "", " 15 is not valid ftn-address!\n", 1, -1, {}},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    CommandDir dir;
    fixture::Config config = subscribe_config(dir);
    const std::vector<uint8_t> old_bytes = install(dir, config);
    expect_output(dir.run(c.args), c.out, c.err, c.exit_code);
    if (c.node < 0) {
      expect_untouched(dir, old_bytes);
    } else {
      config.nodes[static_cast<size_t>(c.node)].areas = c.areas;
      expect_saved(dir, old_bytes, fixture::build(config));
    }
  }
}

TEST(Subscribe, MasksFromListsAndStandardInput) {
  CommandDir dir;
  fixture::Config config = subscribe_config(dir);
  const std::vector<uint8_t> old_bytes = install(dir, config);
  dir.write_text("list", "ECHO.TWO\n\nNOPE\n");
  RunOptions options;
  options.stdin_text = "OTHER\n";
  expect_output(dir.run({"subscribe", "15", "@list", "@-", "@missing", "LOCAL.X"}, options),
                "15 subscribed to ECHO.TWO\nNo such area NOPE\n15 subscribed to OTHER\n15 subscribed to LOCAL.X\n",
                "Can't open missing: No such file or directory!\n", 1);
  // The masks that could be read were applied and saved; the exit code says one list was not.
  config.nodes[0].areas = {0, 5, 9, 100};
  expect_saved(dir, old_bytes, fixture::build(config), {"list"});
}

// Bits at the very end of the area bits are reachable; an area numbered past
// them (a damaged file) is named on standard error and left alone, and no byte
// of the next record changes.
TEST(Subscribe, AreaNumberBeyondTheAreaBits) {
  CommandDir dir;
  fixture::Config config = base_config(dir);
  config.nodes = {make_node(addr(7, 4321, 15), "Ann"), make_node(addr(7, 4321, 16), "Bea")};
  config.areas = {make_area("EDGE", 511), make_area("BEYOND", 512), make_area("FAR", 65535)};
  const std::vector<uint8_t> old_bytes = install(dir, config);

  expect_output(dir.run({"subscribe", "15", "*"}), "15 subscribed to EDGE\n",
                "Area BEYOND: area number 512 lies beyond the node's area bits, left alone\n"
                "Area FAR: area number 65535 lies beyond the node's area bits, left alone\n",
                0);
  config.nodes[0].areas = {511};
  expect_saved(dir, old_bytes, fixture::build(config));

  // Matched, so no "No such area"; nothing changed, so no save.
  const std::vector<uint8_t> saved = dir.config();
  dir.write_file("fastecho.bak", stale_backup());
  expect_output(dir.run({"unsubscribe", "16", "BEYOND"}), "",
                "Area BEYOND: area number 512 lies beyond the node's area bits, left alone\n", 0);
  expect_untouched(dir, saved);
}

// FastEcho keeps many more block types in the extension area than the tool
// reads; a save writes them back as they were, in their places.
TEST(Subscribe, ForeignExtensionBlocksAreCarriedThrough) {
  CommandDir dir;
  fixture::Config config = subscribe_config(dir);
  std::vector<uint8_t> foreign(37);
  for (size_t i = 0; i < foreign.size(); ++i) foreign[i] = static_cast<uint8_t>(0xA0 + i);
  config.blocks = {fixture::Block{0x2001, foreign}, fixture::aka_block(config.akas),
                   fixture::Block{0x0003, {1, 2, 3}}, fixture::packer_block(config.packers, tested_packer_block_type()),
                   fixture::Block{0x0007 + 0x1000, foreign}};
  const std::vector<uint8_t> old_bytes = install(dir, config);
  expect_output(dir.run({"subscribe", "15", "ECHO.TWO"}), "15 subscribed to ECHO.TWO\n", "", 0);
  config.nodes[0].areas = {0, 5};
  expect_saved(dir, old_bytes, fixture::build(config));
}

}  // namespace
