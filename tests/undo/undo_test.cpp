// undo through the real binary: fastecho.cfg and fastecho.bak change places, a
// second undo changes them back, a backup the load would refuse is never put
// in place, and every failing step leaves both files as they were.
#include "nodes/node_fixture.h"

#include "harness/command_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace nodetest;

namespace {

// Stdout of an undo on the default file name. A dry run prints this line too, so stdout alone does
// not show whether the files changed.
const char SWAPPED[] = "Swapped fastecho.cfg and fastecho.bak\n";

fixture::Config current_config(const CommandDir& dir) {
  fixture::Config config = base_config(dir);
  config.nodes = {make_node(addr(7, 4321, 15), "Ann", {0})};
  config.areas = {make_area("ECHO.ONE", 0)};
  return config;
}

// The configuration before the last change: the node is passive there.
std::vector<uint8_t> previous_bytes(const CommandDir& dir) {
  fixture::Config config = current_config(dir);
  config.nodes[0].flags = 0x01;
  return fixture::build(config);
}

// Resolves only the directory and then appends the name, because std::filesystem::canonical fails
// on a path that does not exist, and fastecho.bak is missing in one of the cases.
std::string canonical(const CommandDir& dir, const std::string& name) {
  return std::filesystem::canonical(dir.path()).string() + host_form("/") + name;
}

// Takes the expected contents in the order configuration, backup: after a swap the caller passes
// the previous bytes first. Both files must exist.
void expect_files(const CommandDir& dir, const std::vector<uint8_t>& cfg, const std::vector<uint8_t>& bak) {
  EXPECT_TRUE(same_bytes(dir.config(), cfg)) << "fastecho.cfg";
  EXPECT_TRUE(same_bytes(dir.read_file("fastecho.bak"), bak)) << "fastecho.bak";
  expect_clean_directory(dir);
}

TEST(Undo, SwapsTheFilesAndASecondUndoRedoes) {
  CommandDir dir;
  const std::vector<uint8_t> current = fixture::build(current_config(dir));
  const std::vector<uint8_t> previous = previous_bytes(dir);
  install(dir, current_config(dir));
  // The backup is planted by hand, so this test does not depend on an edit having made one. The
  // command is then given once in capitals and once in small letters.
  dir.write_file("fastecho.bak", previous);
  expect_output(dir.run({"UNDO"}), SWAPPED, "", 0);
  expect_files(dir, previous, current);
  expect_output(dir.run({"undo"}), SWAPPED, "", 0);
  expect_files(dir, current, previous);
}

TEST(Undo, TakesBackTheLastEdit) {
  CommandDir dir;
  const std::vector<uint8_t> before = install(dir, current_config(dir));
  expect_output(dir.run({"disable", "15"}), "", "", 0);
  // Must be read before the undo, which moves these bytes into fastecho.bak. The test writes no
  // backup itself, so the one being swapped in comes from the disable command.
  const std::vector<uint8_t> disabled = dir.config();
  expect_output(dir.run({"undo"}), SWAPPED, "", 0);
  expect_files(dir, before, disabled);
}

TEST(Undo, NamesTheConfigurationAsGiven) {
  CommandDir dir;
  dir.make_dir("fe");
  dir.write_file("fe/my.cfg", fixture::build(current_config(dir)));
  dir.write_file("fe/fastecho.bak", previous_bytes(dir));
  dir.make_dir("sem");
  // The message names the configuration without its directory, while the backup is fastecho.bak
  // next to it, whatever the configuration is called.
  expect_output(dir.run({"-c", "fe/my.cfg", "undo"}), "Swapped my.cfg and fastecho.bak\n", "", 0);
  EXPECT_TRUE(same_bytes(dir.read_file("fe/my.cfg"), previous_bytes(dir)));
}

TEST(Undo, RefusesWithoutAUsableBackup) {
  struct Case {
    const char* what;
    std::vector<uint8_t> backup;  // empty: no fastecho.bak
    std::string err;              // {bak} is the backup's path
    // 1 when there is no backup at all, 2 when there is one but its contents are refused.
    int exit_code;
  };
  // Only lends a directory for building the images in the table; each case then runs in a
  // directory of its own.
  CommandDir probe;
  fixture::Config old_revision = current_config(probe);
  old_revision.revision = 5;
  std::vector<uint8_t> short_by_an_area = fixture::build(current_config(probe));
  // 190 bytes is one area record. If the whole image had 1000 bytes, 810 would be left and the
  // message would still expect 1000, which is why the table adds 190 to the shortened size.
  short_by_an_area.resize(short_by_an_area.size() - 190);
  fixture::Config no_aka = current_config(probe);
  no_aka.blocks = {fixture::packer_block({"ZIP"})};
  // For a backup that is present, the load's own complaint comes first and the undo's line with
  // the path second.
  const Case cases[] = {
      {"no backup", {}, "Nothing to undo: {bak} does not exist\n", 1},
      {"junk", stale_backup(), "Incorrect config!\nCan't undo: {bak} would not load\n", 2},
      {"revision 5", fixture::build(old_revision), "Incorrect config revision!\nCan't undo: {bak} would not load\n", 2},
      {"short", short_by_an_area,
       "Incorrect config length (expected " + std::to_string(short_by_an_area.size() + 190) +
           ")!\nCan't undo: {bak} would not load\n",
       2},
      {"no AKA block", fixture::build(no_aka), "Incorrect config!\nCan't undo: {bak} would not load\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandDir dir;
    const std::vector<uint8_t> current = fixture::build(current_config(dir));
    dir.write_config(current);
    dir.make_dir("sem");
    // An empty vector means that no file is written, so this table can't express a backup of zero
    // bytes.
    if (!c.backup.empty()) dir.write_file("fastecho.bak", c.backup);
    std::string err = c.err;
    const std::string bak = canonical(dir, "fastecho.bak");
    // Replaces each {bak}, 5 characters long, with this case's path. The search starts again from
    // the front each time, so it ends only because the path does not contain {bak} itself.
    for (size_t at; (at = err.find("{bak}")) != std::string::npos;) err.replace(at, 5, bak);
    expect_output(dir.run({"undo"}), "", err, c.exit_code);
    EXPECT_TRUE(same_bytes(dir.config(), current));
    if (c.backup.empty()) {
      EXPECT_FALSE(dir.exists("fastecho.bak"));
    } else {
      EXPECT_TRUE(same_bytes(dir.read_file("fastecho.bak"), c.backup));
    }
    // A refused undo must also leave no semaphore behind, nor the intermediate name fastecho.prv.
    EXPECT_TRUE(dir.list("sem").empty());
    EXPECT_FALSE(dir.exists("fastecho.prv"));
  }
}

TEST(Undo, ABackupThatCannotBeReadIsLeftAlone) {
  SKIP_ON_WINDOWS("the preloaded fault shim");
  CommandDir dir;
  const std::vector<uint8_t> current = install(dir, current_config(dir));
  dir.write_file("fastecho.bak", previous_bytes(dir));
  RunOptions options;
  // The form is operation:file:error. The file is intact on disk and only reading it fails, so the
  // exit code is 1 and not the 2 of refused contents.
  options.fault = "read:fastecho.bak:EIO";
  const std::string bak = canonical(dir, "fastecho.bak");
  expect_output(dir.run({"undo"}, options), "",
                "Can't read " + bak + ": Input/output error!\nCan't undo: " + bak + " would not load\n", 1);
  expect_files(dir, current, previous_bytes(dir));
}

TEST(Undo, WordsAfterItAreRefused) {
  CommandDir dir;
  const std::vector<uint8_t> current = install(dir, current_config(dir));
  const RunResult run = dir.run({"undo", "disable"});
  EXPECT_EQ(run.exit_code, 1);
  // rfind with position 0 can match only at the very start, so this tests a prefix.
  EXPECT_EQ(run.out.rfind("TARVIK - change fastecho 1.46 cfg in packet mode\n", 0), 0u) << run.out;
  expect_untouched(dir, current);
}

TEST(Undo, WaitsForFastEchosSemaphore) {
  CommandDir dir;
  const std::vector<uint8_t> current = install(dir, current_config(dir));
  dir.write_file("fastecho.bak", previous_bytes(dir));
  dir.write_text("sem/febusy.1", "");
  const RunResult run = dir.run({"undo"});
  EXPECT_EQ(run.exit_code, 244);
  EXPECT_EQ(run.err.rfind("Fastecho busy, waiting...\n", 0), 0u) << run.err;
  const std::string last = "Can't set febusy semaphore, exiting\n";
  // The size is compared first because a shorter text would make the subtraction wrap around and
  // compare throw. Text between the first and last message is not checked.
  EXPECT_TRUE(run.err.size() >= last.size() && run.err.compare(run.err.size() - last.size(), last.size(), last) == 0)
      << run.err;
  EXPECT_TRUE(same_bytes(dir.config(), current));
  EXPECT_TRUE(same_bytes(dir.read_file("fastecho.bak"), previous_bytes(dir)));
  // The semaphore that was already there must survive, and the program must not leave one of its
  // own.
  EXPECT_EQ(dir.list("sem"), std::vector<std::string>{"febusy.1"});
}

TEST(Undo, DryRunChecksAndSwapsNothing) {
  CommandDir dir;
  const std::vector<uint8_t> current = install(dir, current_config(dir));
  dir.write_file("fastecho.bak", previous_bytes(dir));
  expect_output(dir.run({"-n", "undo"}), SWAPPED, "Dry run: nothing was written\n", 0);
  expect_files(dir, current, previous_bytes(dir));
  // The same directory can be used again because the first dry run changed nothing. A dry run
  // still checks the backup, so a bad one gives the usual errors and exit code 2.
  dir.write_file("fastecho.bak", stale_backup());
  expect_output(dir.run({"-n", "undo"}), "",
                "Incorrect config!\nCan't undo: " + canonical(dir, "fastecho.bak") +
                    " would not load\nDry run: nothing was written\n",
                2);
}

// Each step of the swap failing, from below the program.
TEST(Undo, FailingStepsLeaveBothFilesOrFinishTheSwap) {
  SKIP_ON_WINDOWS("the preloaded fault shim");
  struct Case {
    const char* what;
    std::string fault;  // {name} is the directory's name
    std::string err;    // {cfg}, {bak}, {prv} and {dir} are the paths
    int exit_code;
    bool swapped;
  };
  const Case cases[] = {
      {"second name", "link:fastecho.prv:EIO", "Can't keep {cfg} as {prv}: Input/output error!\n", 2, false},
      // A file system without hard links gets a synced copy instead, written
      // as fastecho.new and renamed once complete.
      {"no hard links", "link:fastecho.prv:EPERM", "", 0, true},
      {"no hard links, copy not written", "link:fastecho.prv:EPERM,write:fastecho.new:ENOSPC",
       "Can't keep {cfg} as {prv}: No space left on device!\n", 2, false},
      {"no hard links, copy not synced", "link:fastecho.prv:EPERM,fsync:fastecho.new:EIO",
       "Can't keep {cfg} as {prv}: Input/output error!\n", 2, false},
      {"no hard links, copy not renamed", "link:fastecho.prv:EPERM,rename:fastecho.new:EIO",
       "Can't keep {cfg} as {prv}: Input/output error!\n", 2, false},
      {"backup into place", "rename:fastecho.bak:EIO:times=1",
       "Can't rename {bak} to {cfg}: Input/output error!\n", 2, false},
      // The configuration is already the backup: the undo is done, and the
      // sysop is told where the replaced file is.
      {"replaced file to backup", "rename:fastecho.prv:EIO",
       "Can't rename {prv} to {bak}: Input/output error!\nThe configuration that was replaced is in {prv}\n", 0,
       true},
      {"directory sync", "fsync:{name}:EIO", "Can't sync directory {dir}: Input/output error!\n", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandDir dir;
    const std::vector<uint8_t> current = install(dir, current_config(dir));
    const std::vector<uint8_t> previous = previous_bytes(dir);
    dir.write_file("fastecho.bak", previous);
    const std::string base = std::filesystem::canonical(dir.path()).string();
    const std::pair<std::string, std::string> names[] = {{"{cfg}", base + "/fastecho.cfg"},
                                                         {"{bak}", base + "/fastecho.bak"},
                                                         {"{prv}", base + "/fastecho.prv"},
                                                         {"{dir}", base},
                                                         {"{name}", std::filesystem::path(base).filename().string()}};
    std::string err = c.err;
    RunOptions options;
    options.fault = c.fault;
    for (const auto& [key, value] : names) {
      for (size_t at; (at = err.find(key)) != std::string::npos;) err.replace(at, key.size(), value);
      for (size_t at; (at = options.fault.find(key)) != std::string::npos;) options.fault.replace(at, key.size(), value);
    }
    const RunResult run = dir.run({"undo"}, options);
    const int exit_code = c.exit_code == 2 ? failed_save_exit_code() : c.exit_code;
    expect_output(run, c.exit_code == 0 ? SWAPPED : "", err, exit_code);
    if (!c.swapped) {
      expect_files(dir, current, previous);
    } else if (std::string(c.what) == "replaced file to backup") {
      EXPECT_TRUE(same_bytes(dir.config(), previous));
      EXPECT_TRUE(same_bytes(dir.read_file("fastecho.prv"), current));
      EXPECT_FALSE(dir.exists("fastecho.bak"));
    } else {
      expect_files(dir, previous, current);
    }
    EXPECT_TRUE(dir.list("sem").empty());
  }
}

// A run killed (kill -9, a power cut) between its two renames: its new
// configuration is fastecho.cfg, the file it replaced still fastecho.prv, and
// fastecho.bak one change older, or after an undo gone. The next run finishes
// the rotation, so that undo puts back the configuration before the last
// change; a dry run checks that file. A fastecho.prv that is the configuration
// itself (a second name, or an undo's copy of it) is what a run killed before
// its new file was in place left: it goes, and fastecho.bak stays the backup.
TEST(Undo, RunKilledBetweenItsRenamesIsFinishedByTheNext) {
  SKIP_ON_WINDOWS("the preloaded fault shim");
  enum class Killed { save_done, undo_done, nothing_done };
  struct Case {
    const char* what;
    std::vector<std::string> command;
    const char* fault;
    Killed done;
  };
  const Case cases[] = {
      {"save, new file in place", {"disable", "15"}, "rename:fastecho.prv:PASS:kill", Killed::save_done},
      {"save without hard links, new file in place", {"disable", "15"},
       "link:fastecho.prv:EPERM,rename:fastecho.prv:PASS:kill:after=1", Killed::save_done},
      {"save, before its new file", {"disable", "15"}, "rename:fastecho.new:PASS:kill", Killed::nothing_done},
      {"undo, backup in place", {"undo"}, "rename:fastecho.prv:PASS:kill", Killed::undo_done},
      {"undo without hard links, before the backup", {"undo"},
       "link:fastecho.prv:EPERM,rename:fastecho.bak:PASS:kill", Killed::nothing_done},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandDir dir;
    // Without FastEcho's semaphore: the killed run leaves no semaphore file
    // for the next run to remove.
    fixture::Config config = current_config(dir);
    config.semaphore_dir = "";
    const std::vector<uint8_t> current = install(dir, config);
    config.nodes[0].flags = 0x01;
    const std::vector<uint8_t> disabled = fixture::build(config);
    config.nodes[0].flags = 0;
    config.nodes[0].sysop_name = "Bob";
    const std::vector<uint8_t> older = fixture::build(config);
    dir.write_file("fastecho.bak", older);
    RunOptions options;
    options.fault = c.fault;
    const RunResult killed = dir.run(c.command, options);
    ASSERT_EQ(killed.exit_code, 137) << killed.err;
    ASSERT_TRUE(dir.exists("fastecho.prv"));
    // The configuration and its backup as the killed run meant to leave them.
    std::vector<uint8_t> cfg = current, bak = older;
    if (c.done == Killed::save_done) cfg = disabled, bak = current;
    if (c.done == Killed::undo_done) cfg = older, bak = current;

    const std::vector<std::string> before = dir.list();
    expect_output(dir.run({"-n", "undo"}), SWAPPED, "Dry run: nothing was written\n", 0);
    EXPECT_EQ(dir.list(), before) << "the dry run touched the files";
    expect_output(dir.run({"undo"}), SWAPPED, "", 0);
    expect_files(dir, bak, cfg);
  }
}

TEST(Undo, UnfinishedRotationThatCannotBeFinishedIsLeftAlone) {
  // An undo killed once the backup was in place; the next cannot give the
  // replaced file its name fastecho.bak, and swaps nothing.
  SKIP_ON_WINDOWS("the preloaded fault shim");
  CommandDir dir;
  fixture::Config config = current_config(dir);
  config.semaphore_dir = "";
  const std::vector<uint8_t> current = install(dir, config);
  const std::vector<uint8_t> previous = previous_bytes(dir);
  dir.write_file("fastecho.bak", previous);
  RunOptions options;
  options.fault = "rename:fastecho.prv:PASS:kill";
  ASSERT_EQ(dir.run({"undo"}, options).exit_code, 137);
  options.fault = "rename:fastecho.prv:EIO";
  expect_output(dir.run({"undo"}, options), "",
                "Can't rename " + canonical(dir, "fastecho.prv") + " to " + canonical(dir, "fastecho.bak") +
                    ": Input/output error!\n",
                failed_save_exit_code());
  EXPECT_TRUE(same_bytes(dir.config(), previous));
  EXPECT_TRUE(same_bytes(dir.read_file("fastecho.prv"), current));
  EXPECT_FALSE(dir.exists("fastecho.bak"));
}

}  // namespace
