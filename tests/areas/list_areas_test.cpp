// list areas through the real binary: the name mask, every keyword plain and
// negated, group conditions, and the warnings for parameters it does not know.
#include "fecfg/fixture.h"
#include "harness/command_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

fixture::Area area(std::string name, uint8_t type, uint8_t storage, uint8_t group, uint8_t flags, uint8_t flags2) {
  fixture::Area a;
  a.name = std::move(name);
  a.type = type;
  a.storage = storage;
  a.group = group;
  a.flags = flags;
  a.flags2 = flags2;
  return a;
}

// Each area differs from the others in what the keywords test. The fixture fills
// the reserved byte 63 (above area_kind) with non-zero filler, which no keyword
// may look at.
fixture::Config list_config() {
  fixture::Config config;
  config.akas = {{7, 4321, 10}};
  config.areas = {
      area("ECHO.HMB", 0, 0, 0, 0x02, 0x00),         // echomail, HMB, A, tinyseen
      area("ECHO.MSG", 0, 1, 1, 0x04, 0x08),         // echomail, MSG, B, cpd, remote
      area("ECHO.SQ", 0, 2, 25, 0x08, 0x00),         // echomail, Squish, Z, passive
      area("NET.JAM", 1, 3, 26, 0x10, 0x04),         // netmail, JAM, 1, keepseen, hide
      area("LOCAL.PT", 2, 7, 31, 0x20, 0x08),        // local, passthru, 6, mandatory, remote
      area("BAD", 3, 1, 0, 0xC1, 0xF3),              // badmail, MSG, A; only bits no keyword tests
      area("DUPES", 4, 2, 1, 0x00, 0x00),            // dupemail, Squish, B
      area("ODD", 7, 5, 2, 0x3E, 0x0C),              // undefined type and storage, C, every flag
  };
  for (uint16_t i = 0; i < config.areas.size(); ++i) config.areas[i].number = i;
  return config;
}

RunResult run_list(const std::string& mask, const std::vector<std::string>& params) {
  CommandDir dir;
  dir.write_config(fixture::build(list_config()));
  std::vector<std::string> args = {"list", "areas", mask};
  args.insert(args.end(), params.begin(), params.end());
  return dir.run(args);
}

std::string lines(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + "\n";
  return text;
}

const std::vector<std::string> ALL = {"ECHO.HMB", "ECHO.MSG", "ECHO.SQ", "NET.JAM",
                                      "LOCAL.PT", "BAD",      "DUPES",   "ODD"};

// Everything but the given names, in table order.
std::vector<std::string> all_but(const std::vector<std::string>& names) {
  std::vector<std::string> rest;
  for (const std::string& n : ALL)
    if (std::find(names.begin(), names.end(), n) == names.end()) rest.push_back(n);
  return rest;
}

struct Case {
  std::string mask;
  std::vector<std::string> params;
  std::vector<std::string> listed;
  std::string err = "";
  int exit_code = 0;
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const RunResult run = run_list(c.mask, c.params);
    std::string label = c.mask;
    for (const std::string& p : c.params) label += " [" + p + "]";
    EXPECT_EQ(run.out, lines(c.listed)) << label;
    EXPECT_EQ(run.err, c.err) << label;
    EXPECT_EQ(run.exit_code, c.exit_code) << label;
  }
}

TEST(ListAreas, Masks) {
  check({
      {"*", {}, ALL},
      {"all", {}, ALL},
      {"ALL", {}, ALL},
      {"echo.*", {}, {"ECHO.HMB", "ECHO.MSG", "ECHO.SQ"}},
      {"*.?T", {}, {"LOCAL.PT"}},
      {"NOTHING", {}, {}},
      {"", {}, {}},
  });
}

TEST(ListAreas, EveryKeywordPlainAndNegated) {
  struct Keyword {
    const char* word;
    std::vector<std::string> holds;
  };
  const Keyword keywords[] = {
      {"tinyseen", {"ECHO.HMB", "ODD"}},
      {"cpd", {"ECHO.MSG", "ODD"}},
      {"passive", {"ECHO.SQ", "ODD"}},
      {"keepseen", {"NET.JAM", "ODD"}},
      {"mandatory", {"LOCAL.PT", "ODD"}},
      {"hide", {"NET.JAM", "ODD"}},
      {"remote", {"ECHO.MSG", "LOCAL.PT", "ODD"}},
      {"echomail", {"ECHO.HMB", "ECHO.MSG", "ECHO.SQ"}},
      {"netmail", {"NET.JAM"}},
      {"local", {"LOCAL.PT"}},
      {"badmail", {"BAD"}},
      {"dupemail", {"DUPES"}},
      {"hmb", {"ECHO.HMB"}},
      {"qbbs", {"ECHO.HMB"}},
      {"msg", {"ECHO.MSG", "BAD"}},
      {"squish", {"ECHO.SQ", "DUPES"}},
      {"jam", {"NET.JAM"}},
      {"passthru", {"LOCAL.PT"}},
  };
  std::vector<Case> cases;
  for (const Keyword& k : keywords) {
    std::string upper = k.word;
    for (char& ch : upper) ch = static_cast<char>(ch - 'a' + 'A');
    cases.push_back({"*", {k.word}, k.holds});
    cases.push_back({"*", {upper}, k.holds});
    cases.push_back({"*", {std::string("!") + k.word}, all_but(k.holds)});
  }
  check(cases);
}

TEST(ListAreas, KeywordsTogether) {
  check({
      {"*", {"echomail", "!passive"}, {"ECHO.HMB", "ECHO.MSG"}},
      {"*", {"echomail", "netmail"}, {}},
      {"*", {"!remote"}, {"ECHO.HMB", "ECHO.SQ", "NET.JAM", "BAD", "DUPES"}},
      {"*", {"msg", "!badmail"}, {"ECHO.MSG"}},
      {"echo.*", {"!hmb", "!squish"}, {"ECHO.MSG"}},
      {"*", {"remote", "remote"}, {"ECHO.MSG", "LOCAL.PT", "ODD"}},
      {"*", {"remote", "!remote"}, {}},
  });
}

TEST(ListAreas, GroupConditions) {
  check({
      {"*", {"groups:AB"}, {"ECHO.HMB", "ECHO.MSG", "BAD", "DUPES"}},
      {"*", {"groups:AB", "!groups:B"}, {"ECHO.HMB", "BAD"}},
      {"*", {"!groups:B", "groups:AB"}, {"ECHO.HMB", "BAD"}},
      {"*", {"groups:"}, {}},
      {"*", {"groups:A", "groups:B"}, {"ECHO.MSG", "DUPES"}},         // the later one counts
      {"*", {"!groups:A", "!groups:Z"}, all_but({"ECHO.SQ"})},
      {"*", {"GROUPS:a"}, {"ECHO.HMB", "BAD"}},
      {"*", {"Groups:z16"}, {"ECHO.SQ", "NET.JAM", "LOCAL.PT"}},
      {"*", {"!groups:"}, ALL},
      {"*", {"groups:B", "squish"}, {"DUPES"}},
      // A list with a typo is no list: nothing goes down the pipe.
      {"*", {"groups:A7b"}, {}, "Incorrect group 7 ignored\n", 1},
      {"*", {"groups:0"}, {"ECHO.SQ"}},  // the digit 0 is group Z
  });
}

// A parameter that means nothing refuses the whole list, so that a pipe into
// rmarea never gets the areas of a condition that was mistyped. The first such
// word is named.
TEST(ListAreas, UnknownParametersRefuseTheList) {
  check({
      {"*", {"foo"}, {}, "Unknown keyword foo ignored\n", 1},
      {"*", {"!foo"}, {}, "Unknown keyword foo ignored\n", 1},
      {"*", {"pasive"}, {}, "Unknown keyword pasive ignored\n", 1},
      {"*", {"!"}, {}, "Unknown keyword  ignored\n", 1},
      {"*", {"!!remote"}, {}, "Unknown keyword !remote ignored\n", 1},
      {"*", {"group:A"}, {}, "Unknown keyword group:A ignored\n", 1},
      {"*", {"netmail", "", "foo"}, {}, "Unknown keyword  ignored\n", 1},
      {"NOTHING", {"bar"}, {}, "Unknown keyword bar ignored\n", 1},
  });
}

// The parameters are read before the file: a refused one never opens it.
TEST(ListAreas, MissingConfiguration) {
  CommandDir dir;
  const RunResult run = dir.run({"list", "areas", "*", "foo", "groups:A!"});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Unknown keyword foo ignored\n");
  EXPECT_EQ(run.exit_code, 1);
}

}  // namespace
