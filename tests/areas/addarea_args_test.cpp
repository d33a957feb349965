// addarea's arguments through the real binary: every refusal with its lines, and the
// message-base directories made on this host (relative paths, drive variables).
#include "areas/area_fixture.h"

#include "harness/command_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace areatest;
using namespace std::string_literals;

namespace {

const std::string VALID_VALUES =
    "Valid values:\n  Passthru\n  HMB <board>\n  MSG <path>\n  JAM <path>\n  SQUISH <path>\n";
const std::string TYPE_LINES = "Type must be \"echomail\", \"netmail\" or \"local\"\n";
const std::string NAME_60 = "this.is.an.area.name.of.sixty.characters.xxxxxxxxxxxxxxxxxxx";
const std::string DESC_60 = "A description Of Sixty characters, written in Mixed case....";
const std::string PATH_56 = "C:\\FE\\JAM\\" + std::string(46, 'p');

struct Refusal {
  std::vector<std::string> args;
  std::string out;
  std::string err;
};

// Every refusal of the arguments comes before the configuration is opened: with
// another program's busy semaphore present, the run neither waits nor takes one.
TEST(AddareaArgs, ArgumentRefusals) {
  const Refusal cases[] = {
      {{"A", "d", "7", "echomail", "passthru"}, "", "Incorrect area group '7'!\n"},
      {{"A", "d", "!", "echomail", "passthru"}, "", "Incorrect area group '!'!\n"},
      {{"A", "d", "", "echomail", "passthru"}, "Area group must be a single character, I'll use '\0'\n"s,
       "Incorrect area group '\0'!\n"s},
      {{"A", "d", "7a", "echomail", "passthru"}, "Area group must be a single character, I'll use '7'\n",
       "Incorrect area group '7'!\n"},
      // The group is checked before the type, the type before the storage.
      {{"A", "d", "7", "badmail", "foo"}, "", "Incorrect area group '7'!\n"},
      {{"A", "d", "ab", "badmail", "passthru"}, "Area group must be a single character, I'll use 'A'\n",
       "Unknown area type badmail\n" + TYPE_LINES},
      {{"A", "d", "a", "Dupes", "foo"}, "", "Unknown area type Dupes\n" + TYPE_LINES},
      {{"A", "d", "a", "", "passthru"}, "", "Unknown area type \n" + TYPE_LINES},
      {{NAME_60, DESC_60, "a", "echo", "passthru"},
       "Area name truncated to 51 chars\nArea description truncated to 51 chars\n",
       "Unknown area type echo\n" + TYPE_LINES},
      {{"A", "d", "a", "echomail", "JAM"}, "", "Incorrect storage: \"JAM\"\n" + VALID_VALUES},
      {{"A", "d", "a", "echomail", "msg"}, "", "Incorrect storage: \"msg\"\n" + VALID_VALUES},
      {{"A", "d", "a", "echomail", "Squish"}, "", "Incorrect storage: \"Squish\"\n" + VALID_VALUES},
      {{"A", "d", "a", "echomail", "JAM", ""}, "", "Incorrect storage: \"JAM \"\n" + VALID_VALUES},
      {{"A", "d", "a", "echomail", "foo"}, "", "Incorrect storage: \"foo\"\n" + VALID_VALUES},
      {{"A", "d", "a", "echomail", "FOO", "c:\\x"}, "", "Incorrect storage: \"FOO c:\\x\"\n" + VALID_VALUES},
      {{"A", "d", "a", "echomail", "hmb", "x12"}, "", "Incorrect storage: \"hmb x12\"\n" + VALID_VALUES},
      {{"A", "d", "a", "echomail", "HMB", " 12"}, "", "Incorrect storage: \"HMB  12\"\n" + VALID_VALUES},
      {{"A", "d", "a", "echomail", "HMB", "0"}, "", "Bad HMB board value 0, must be 1..200\n"},
      {{"A", "d", "a", "echomail", "QBBS", "201"}, "", "Bad HMB board value 201, must be 1..200\n"},
      {{"A", "d", "a", "echomail", "HMB", "0x12"}, "", "Bad HMB board value 0x12, must be 1..200\n"},
      // A long run of digits is a large number, never one that wraps into 1..200.
      {{"A", "d", "a", "echomail", "HMB", "65537"}, "", "Bad HMB board value 65537, must be 1..200\n"},
      {{"A", "d", "a", "echomail", "HMB", "4294967297"}, "", "Bad HMB board value 4294967297, must be 1..200\n"},
      {{"A", "d", "a", "echomail", "JAM", PATH_56}, "", "Path too long!\n"},
      {{"A", "d", "a", "echomail", "MSG", PATH_56}, "", "Path too long!\n"},
      {{"A", "d", "a", "echomail", "squish", PATH_56}, "", "Path too long!\n"},
      // Names that FastEcho could not use or a mask could never name exactly.
      {{"", "d", "a", "echomail", "passthru"}, "", "Incorrect area name '': it is empty!\n"},
      {{"MY ECHO", "d", "a", "echomail", "passthru"}, "",
       "Incorrect area name 'MY ECHO': blanks and control characters are not allowed!\n"},
      {{"MY\tECHO", "d", "a", "echomail", "passthru"}, "",
       "Incorrect area name 'MY\tECHO': blanks and control characters are not allowed!\n"},
      {{"ECHO.*", "d", "a", "echomail", "passthru"}, "", "Incorrect area name 'ECHO.*': '*' and '?' are wildcards!\n"},
      {{"?CHO", "d", "a", "echomail", "passthru"}, "", "Incorrect area name '?CHO': '*' and '?' are wildcards!\n"},
      {{"@LIST", "d", "a", "echomail", "passthru"}, "", "Incorrect area name '@LIST': it must not begin with '@'!\n"},
      // A ".." would lead out of the directory the drive maps to.
      {{"A", "d", "a", "echomail", "JAM", "C:\\..\\..\\X"}, "",
       "Incorrect path C:\\..\\..\\X: \"..\" is not allowed!\n"},
      {{"A", "d", "a", "echomail", "MSG", "..\\up"}, "", "Incorrect path ..\\up: \"..\" is not allowed!\n"},
      {{"A", "d", "a", "echomail", "MSG", "a/../b"}, "", "Incorrect path a/../b: \"..\" is not allowed!\n"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(joined(c.args));
    CommandDir dir;
    const std::vector<uint8_t> old_bytes = install(dir, addarea_config(dir));
    dir.write_text("sem/febusy.1", "");
    expect_output(dir.run(words("addarea", c.args)), c.out, c.err, 1);
    EXPECT_TRUE(same_bytes(dir.config(), old_bytes));
    EXPECT_FALSE(dir.exists("fastecho.bak"));
    EXPECT_EQ(dir.list("sem"), std::vector<std::string>{"febusy.1"});
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"fastecho.cfg", "sem", "tarvik"})) << "directory created";
  }
}

// Without a configuration at all, a refused argument is the only message.
TEST(AddareaArgs, RefusalBeforeTheLoad) {
  CommandDir dir;
  expect_output(dir.run({"addarea", "A", "d", "a", "badmail", "passthru"}), "",
                "Unknown area type badmail\n" + TYPE_LINES, 1);
}

// The directories of relative paths are made relative to the working directory,
// in the upper case in which the path is stored.
TEST(AddareaArgs, DirectoriesOfRelativePaths) {
  struct Case {
    std::string storage, path;
    std::vector<std::string> made;  // directories below the working directory, each level
  };
  const Case cases[] = {
      {"MSG", "msg\\linux\\", {"MSG", "MSG/LINUX"}},
      {"MSG", "base\\a\\b", {"BASE", "BASE/A", "BASE/A/B"}},
      {"JAM", "jam\\linux", {"JAM"}},
      // Without a backslash there is no base name to split off: the whole path is the directory.
      {"JAM", "jambase", {"JAMBASE"}},
      {"SQUISH", "sq\\sub\\base", {"SQ", "SQ/SUB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CommandDir dir;
    install(dir, addarea_config(dir));
    dir.make_dir("work");
    RunOptions options;
    options.cwd = "work";
    expect_output(dir.run({"addarea", "A", "d", "a", "echomail", c.storage, c.path}, options), "", "", 0);
    for (const std::string& sub : c.made) EXPECT_TRUE(dir.exists("work/" + sub)) << sub;
    const std::string top = c.made.front();
    EXPECT_EQ(dir.list("work"), std::vector<std::string>{top});
    const std::string deepest = c.made.back();
    EXPECT_TRUE(dir.list("work/" + deepest).empty()) << "the base name is no directory";
  }
}

// A drive letter is mapped by TARVIK_DRIVE_<letter>; directories that exist in
// another letter case are used as they are.
TEST(AddareaArgs, DriveVariables) {
  SKIP_ON_WINDOWS("drive letters are native on Windows (no TARVIK_DRIVE_X)");
  CommandDir dir;
  fixture::Config config = addarea_config(dir);
  const std::vector<uint8_t> old_bytes = install(dir, config);
  dir.make_dir("drive_c");
  dir.make_dir("drive_c/fe");
  dir.make_dir("drive_c/fe/jam");
  RunOptions options;
  options.env["TARVIK_DRIVE_C"] = dir.file_path("drive_c");
  expect_output(dir.run({"addarea", "LINUX", "d", "a", "echomail", "JAM", "c:\\Fe\\JAM\\linux"}, options), "", "", 0);
  EXPECT_EQ(dir.list("drive_c"), std::vector<std::string>{"fe"});
  EXPECT_EQ(dir.list("drive_c/fe"), std::vector<std::string>{"jam"});
  EXPECT_TRUE(dir.list("drive_c/fe/jam").empty());
  config.areas.push_back(new_area("LINUX", "d", 0, 0, 3, NO_BOARD, 2, "C:\\FE\\JAM\\LINUX"));
  expect_saved(dir, old_bytes, fixture::build(config));

  expect_output(dir.run({"addarea", "MSGS", "d", "a", "echomail", "MSG", "C:\\FE\\MSG\\NET"}, options), "", "", 0);
  EXPECT_EQ(dir.list("drive_c/fe"), (std::vector<std::string>{"MSG", "jam"}));
  EXPECT_TRUE(dir.exists("drive_c/fe/MSG/NET"));
}

// A name of dots is no parent directory.
TEST(AddareaArgs, DotsInsideANameAreNoParent) {
  CommandDir dir;
  install(dir, addarea_config(dir));
  expect_output(dir.run({"addarea", "A", "d", "a", "echomail", "MSG", "x..y\\...\\"}), "", "", 0);
  EXPECT_TRUE(dir.exists("X..Y/..."));
}

// The directories are made only once the area is added: a refusal after the load
// leaves none behind.
TEST(AddareaArgs, RefusedAfterTheLoadMakesNoDirectory) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {"a name the table has", {"echo.one", "d", "a", "echomail", "JAM", "jam\\one"}, "Area ECHO.ONE already exists!\n"},
      {"a board in use", {"NEW", "d", "a", "echomail", "HMB", "2"}, "HMB board 2 already used by area HMB.TWO\n"},
      {"a full table", {"NEW", "d", "a", "echomail", "MSG", "msg\\new"},
       "Can't add area: max area count exceeded!\nUse \"fesetup -R<n>,<a>\" to increase maximum area records\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandDir dir;
    fixture::Config config = addarea_config(dir);
    if (std::string(c.what) == "a full table") config.max_areas = static_cast<uint16_t>(config.areas.size());
    const std::vector<uint8_t> old_bytes = install(dir, config);
    expect_output(dir.run(words("addarea", c.args)), "", c.err, 1);
    EXPECT_TRUE(same_bytes(dir.config(), old_bytes));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"fastecho.cfg", "sem", "tarvik"})) << "directory created";
  }
  // Nor does a configuration that could not be loaded.
  CommandDir dir;
  const RunResult run = dir.run({"addarea", "NEW", "d", "a", "echomail", "JAM", "jam\\new"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(dir.list(), std::vector<std::string>{"tarvik"});
}

// A drive variable that names no directory is treated as no mapping at all: no
// directory tree grows where the variable points by mistake.
TEST(AddareaArgs, DriveVariableWithoutItsDirectory) {
  SKIP_ON_WINDOWS("drive letters are native on Windows (no TARVIK_DRIVE_X)");
  CommandDir dir;
  fixture::Config config = addarea_config(dir);
  const std::vector<uint8_t> old_bytes = install(dir, config);
  RunOptions options;
  options.env["TARVIK_DRIVE_D"] = dir.file_path("no_such_drive");
  expect_output(dir.run({"addarea", "NET", "d", "a", "netmail", "MSG", "d:\\fe\\netmail"}, options), "",
                "Can't create directory for D:\\FE\\NETMAIL: set TARVIK_DRIVE_D to the directory of drive D:\n", 0);
  config.areas.push_back(new_area("NET", "d", 0, 1, 1, NO_BOARD, 2, "D:\\FE\\NETMAIL"));
  expect_saved(dir, old_bytes, fixture::build(config));
}

// A drive that the host does not map: a warning names the variable to set, and
// the area is still added.
TEST(AddareaArgs, UnmappedDrive) {
  SKIP_ON_WINDOWS("drive letters are native on Windows (no TARVIK_DRIVE_X)");
  CommandDir dir;
  fixture::Config config = addarea_config(dir);
  const std::vector<uint8_t> old_bytes = install(dir, config);
  expect_output(dir.run({"addarea", "NET", "d", "a", "netmail", "MSG", "d:\\fe\\netmail"}), "",
                "Can't create directory for D:\\FE\\NETMAIL: set TARVIK_DRIVE_D to the directory of drive D:\n", 0);
  config.areas.push_back(new_area("NET", "d", 0, 1, 1, NO_BOARD, 2, "D:\\FE\\NETMAIL"));
  expect_saved(dir, old_bytes, fixture::build(config));
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"fastecho.bak", "fastecho.cfg", "sem", "tarvik"}));
}

}  // namespace
