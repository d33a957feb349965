// charea through the real binary: which areas change, the messages, and the file afterwards.
#include "areas/area_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace areatest;

namespace {

// Areas 0 and 1 carry bits that no letter touches (AutoAdd, unlisted bits).
fixture::Config charea_config(const CommandDir& dir) {
  fixture::Config config = base_config(dir);
  config.nodes = {make_node(addr(2, 5020, 15), {0, 1, 2})};
  config.areas = {make_area("LINUX.GER", 0), make_area("LINUX.ENG", 1), make_area("FIDO.TEST", 2),
                  make_area("ALL", 3)};
  config.areas[0].flags = 0xC1;
  config.areas[0].flags2 = 0xF3;
  config.areas[1].flags = 0x08;   // passive
  config.areas[1].flags2 = 0x08;  // the remote bit
  config.areas[1].group = 2;
  config.areas[2].flags = 0x20;   // mandatory
  return config;
}

using Change = std::function<void(std::vector<fixture::Area>&)>;

struct Case {
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int exit_code;
  Change change;  // the model of the saved file; nullptr: nothing saved
};

TEST(Charea, AreasMessagesAndFile) {
  const Case cases[] = {
      {{"LINUX.*", "M", "!P"}, "", "", 0,
       [](auto& a) {
         a[0].flags = 0xE1;
         a[1].flags = 0x20;
       }},
      {{"linux.ger", "stch"}, "", "", 0,
       [](auto& a) {
         a[0].flags = 0xC1 | 0x10 | 0x02 | 0x04;
         a[0].flags2 = 0xF7;
       }},
      // The remote bit: plain R clears it, !R sets it.
      {{"LINUX.ENG", "R"}, "", "", 0, [](auto& a) { a[1].flags2 = 0x00; }},
      {{"LINUX.GER", "!R"}, "", "", 0, [](auto& a) { a[0].flags2 = 0xFB; }},
      {{"LINUX.GER", "R"}, "No changes made\n", "", 0, nullptr},
      // The sense and the group wait carry over to the next argument.
      {{"LINUX.*", "G", "b"}, "", "", 0,
       [](auto& a) {
         a[0].group = 1;
         a[1].group = 1;
       }},
      {{"FIDO.TEST", "!", "M"}, "", "", 0, [](auto& a) { a[2].flags = 0x00; }},
      {{"FIDO.TEST", "G 1"}, "", "", 0, [](auto& a) { a[2].group = 26; }},
      // A letter that means nothing refuses the whole command, before the file
      // is read: the first one is named, and no area changes.
      {{"LINUX.*", "XM"}, "", "Unknown group flag 'X' ignored\n", 1, nullptr},
      {{"LINUX.*", "M", "!P", "q"}, "", "Unknown group flag 'Q' ignored\n", 1, nullptr},
      {{"LINUX.*", "G7", "!!r"}, "", "Incorrect group 7 ignored\n", 1, nullptr},
      {{"LINUX.*", "!!r"}, "", "Extra '!' ignored\n", 1, nullptr},
      {{"FIDO.TEST", "x"}, "", "Unknown group flag 'X' ignored\n", 1, nullptr},
      // M!M is a change even where the bit ends as it began.
      {{"LINUX.GER", "M!M"}, "", "", 0, [](auto&) {}},
      {{"FIDO.TEST", "!MM"}, "", "", 0, [](auto&) {}},
      // Nothing to change.
      {{"LINUX.ENG", "P"}, "No changes made\n", "", 0, nullptr},
      {{"LINUX.ENG", "gc"}, "No changes made\n", "", 0, nullptr},
      {{"*", "!"}, "No changes made\n", "", 0, nullptr},
      {{"*", "G"}, "No changes made\n", "", 0, nullptr},
      {{"*", ""}, "No changes made\n", "", 0, nullptr},
      // The mask is taken as typed: "all" is only the area named ALL, "@" no list.
      {{"all", "M"}, "", "", 0, [](auto& a) { a[3].flags = 0x20; }},
      {{"*", "P"}, "", "", 0,
       [](auto& a) {
         a[0].flags = 0xC9;
         a[2].flags = 0x28;
         a[3].flags = 0x08;
       }},
      {{"NOSUCH", "M"}, "", "No such group\n", 1, nullptr},
      {{"NOSUCH", "X"}, "", "Unknown group flag 'X' ignored\n", 1, nullptr},
      {{"@list", "M"}, "", "No such group\n", 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    CommandDir dir;
    dir.write_text("list", "LINUX.GER\n");
    fixture::Config config = charea_config(dir);
    const std::vector<uint8_t> old_bytes = install(dir, config);
    expect_output(dir.run(words("charea", c.args)), c.out, c.err, c.exit_code);
    if (c.change) {
      c.change(config.areas);
      expect_saved(dir, old_bytes, fixture::build(config));
    } else {
      expect_untouched(dir, old_bytes);
    }
  }
}

TEST(Charea, StoreFailuresPassedOn) {
  expect_store_failures_passed_on(charea_config, {"charea", "LINUX.*", "M"}, "");
}

}  // namespace
