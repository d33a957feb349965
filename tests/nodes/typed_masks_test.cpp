// Node masks and addresses typed for the node commands through the real binary:
// numbers that do not fit a field are refused before anything is loaded, an
// address names exactly one node, and a mask keeps FastEcho's reserved values.
#include "nodes/node_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace nodetest;

namespace {

fixture::Config typed_config(const CommandDir& dir) {
  fixture::Config config = base_config(dir);
  config.nodes = {make_node(addr(7, 4321, 15), "Ann", {0}), make_node(addr(7, 1, 4464), "Wrap", {0}),
                  make_node(addr(7, 65535, 65535, 65535), "Top", {0})};
  config.areas = {make_area("ECHO.ONE", 0), make_area("ECHO.TWO", 1)};
  return config;
}

// Another program's busy semaphore is present: a run that got as far as the
// semaphore would wait for it, and the file stays as it is.
TEST(TypedMasks, TooLargeNumbersAreRefusedBeforeTheLoad) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"rmnode", "70000"}, "70000 is not valid FTN-address mask!\n"},
      {{"rmnode", "15", "2:65536/*"}, "2:65536/* is not valid FTN-address mask!\n"},
      {{"check", "node", "1/70000"}, "1/70000 is not valid FTN-address mask!\n"},
      {{"subscribe", "1/70000", "ECHO.ONE"}, "1/70000 is not valid ftn-address!\n"},
      {{"unsubscribe", "7:4321/15.*", "ECHO.ONE"}, "7:4321/15.* is not valid ftn-address!\n"},
      {{"chnode", "99999999999", "level", "1"}, "99999999999 is not valid ftn-address!\n"},
      {{"chnode", "15", "level", "99999999999"}, "Incorrect level value '99999999999', must be 0..65535!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    CommandDir dir;
    const std::vector<uint8_t> old_bytes = install(dir, typed_config(dir));
    dir.write_text("sem/febusy.1", "");
    expect_output(dir.run(c.args), "", c.err, 1);
    EXPECT_TRUE(same_bytes(dir.config(), old_bytes));
    EXPECT_EQ(dir.list("sem"), std::vector<std::string>{"febusy.1"});
  }
}

// A mask from a list is read after the load: a number too large there is a
// mask that is not valid, reported and skipped like any other.
TEST(TypedMasks, TooLargeNumberInAListIsSkipped) {
  CommandDir dir;
  const std::vector<uint8_t> old_bytes = install(dir, typed_config(dir));
  dir.write_text("masks", "70000\n");
  expect_output(dir.run({"rmnode", "@masks"}), "No changes made\n", "70000 is not valid FTN-address mask!\n", 0);
  EXPECT_TRUE(same_bytes(dir.config(), old_bytes));
}

// Typed as a mask, FastEcho's reserved values keep their meaning in every
// command that takes masks: 65535 matches anything from its field on, and a
// node of 65534 behind a net below 100 is that net prefix.
TEST(TypedMasks, ReservedValuesWidenAMask) {
  const std::string ann = "7:4321/15               active      1 Ann\n";
  const std::string wrap = "7:1/4464                active      1 Wrap\n";
  const std::string top = "7:65535/65535.65535     active      1 Top\n";
  struct Case {
    std::string mask;
    std::string out;
  };
  const Case cases[] = {
      {"7:65535/65535.65535", ann + wrap + top},
      {"7:1/65535", wrap},
      {"7:4321/15.65535", ann},
      {"7:43/65534", ann},
      {"7:1/65534", wrap},  // a one-digit prefix is that net alone
      {"7:4321/65534", "No such user 7:4321/65534\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    CommandDir dir;
    install(dir, typed_config(dir));
    expect_output(dir.run({"list", "nodes", c.mask}), c.out, "", 0);
  }
}

// subscribe and unsubscribe edit the node whose address is the one typed, and
// no other: a wildcard-looking field is a plain number.
TEST(TypedMasks, SubscribeTargetsTheTypedNodeOnly) {
  CommandDir dir;
  fixture::Config config = typed_config(dir);
  const std::vector<uint8_t> old_bytes = install(dir, config);
  expect_output(dir.run({"subscribe", "7:65535/15", "ECHO.TWO"}), "", "no such user\n", 1);
  expect_untouched(dir, old_bytes);
  expect_output(dir.run({"subscribe", "7:65535/65535.65535", "ECHO.TWO"}),
                "7:65535/65535.65535 subscribed to ECHO.TWO\n", "", 0);
  config.nodes[2].areas = {0, 1};
  expect_saved(dir, old_bytes, fixture::build(config));
}

}  // namespace
