// -n / --dry-run through the real binary: an editing command prints what the
// real run prints and exits as it does, then one line per change it would make
// (the changes "tarvik diff" would show after the real run), then says that
// nothing was written, and the disk is as it was: no
// new configuration, no backup, no semaphore, no message-base directory. Where
// the real run could not write, the dry run fails as it would.
#include "nodes/node_fixture.h"

#include "harness/command_run.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace nodetest;

namespace {

const char DRY_LINE[] = "Dry run: nothing was written\n";

fixture::Config dry_config(const CommandDir& dir) {
  fixture::Config config = base_config(dir);
  config.nodes = {make_node(addr(7, 4321, 15), "Ann", {0}), make_node(addr(7, 4321, 20), "Bob")};
  config.areas = {make_area("ECHO.ONE", 0), make_area("ECHO.TWO", 1)};
  return config;
}

TEST(DryRun, PrintsWhatTheRealRunPrintsAndWritesNothing) {
  SKIP_ON_WINDOWS("drive letters are native on Windows (no TARVIK_DRIVE_X)");
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    bool real_writes;                 // the real run rewrites fastecho.cfg
    std::vector<std::string> extras;  // what else the real run leaves in its directory
    std::string would;                // the dry run's lines of the changed records
  };
  const Case cases[] = {
      {{"subscribe", "20", "ECHO.*", "NO.SUCH"}, {}, true, {}, "would change node 7:4321/20: +ECHO.ONE +ECHO.TWO\n"},
      {{"unsubscribe", "15", "ECHO.*"}, {}, true, {}, "would change node 7:4321/15: -ECHO.ONE\n"},
      {{"disable", "15"}, {}, true, {}, "would change node 7:4321/15: passive no -> yes\n"},
      {{"chnode", "15", "pwd", "secret", "level", "7", "pwd", "other"}, {}, true, {},
       "would change node 7:4321/15: pwd changed\nwould change node 7:4321/15: level 0 -> 7\n"},
      {{"chnode", "15", "arcsize", "0"}, {}, false, {}, ""},
      {{"rmnode", "20", "99"}, {}, true, {}, "would remove node 7:4321/20\n"},
      {{"rmnode", "all"}, {}, true, {}, "would remove node 7:4321/15\nwould remove node 7:4321/20\n"},
      {{"addnode", "7:4321/99", "Joe", "pw", "", "", "10"}, {}, true, {}, "would add node 7:4321/99\n"},
      {{"addarea", "NEW.JAM", "New", "A", "echomail", "JAM", "C:\\FE\\JAM\\NEWJAM"},
       {{"TARVIK_DRIVE_C", "."}},
       true,
       {"FE"},
       "would add area NEW.JAM\n"},
      // The warning about the drive comes in the dry run too.
      {{"addarea", "NEW.JAM", "New", "A", "echomail", "JAM", "C:\\FE\\JAM\\NEWJAM"}, {}, true, {},
       "would add area NEW.JAM\n"},
      {{"charea", "ECHO.*", "M"}, {}, true, {}, "would change area ECHO.ONE: flags +M\nwould change area ECHO.TWO: flags +M\n"},
      {{"charea", "ECHO.ONE", "GB", "P"}, {}, true, {}, "would change area ECHO.ONE: group A -> B\nwould change area ECHO.ONE: flags +P\n"},
      {{"charea", "NO.*", "M"}, {}, false, {}, ""},
      {{"rmarea", "ECHO.TWO"}, {}, true, {}, "would remove area ECHO.TWO\n"},
      {{"disable", "x15"}, {}, false, {}, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    CommandDir real_dir;
    const std::vector<uint8_t> bytes = install(real_dir, dry_config(real_dir));
    RunOptions options;
    options.env = c.env;
    const RunResult real = real_dir.run(c.args, options);
    if (c.real_writes) {
      EXPECT_FALSE(same_bytes(real_dir.config(), bytes)) << "the real run should change the file";
    } else {
      expect_untouched(real_dir, bytes);
    }
    expect_clean_directory(real_dir, c.extras);

    CommandDir dir;
    const std::vector<uint8_t> dry_bytes = install(dir, dry_config(dir));
    std::vector<std::string> args = {n++ % 2 == 0 ? "-n" : "--dry-run"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    expect_output(dir.run(args, options), real.out + c.would, real.err + DRY_LINE, real.exit_code);
    expect_untouched(dir, dry_bytes);
  }
}

// A dry run neither waits for FastEcho nor takes its semaphore: another
// program's semaphore file does not hold it up, and none of its own appears.
TEST(DryRun, TakesNoSemaphore) {
  CommandDir dir;
  const std::vector<uint8_t> bytes = install(dir, dry_config(dir));
  dir.write_text("sem/febusy.1", "");
  expect_output(dir.run({"-c", dir.path(), "-n", "disable", "15"}), "would change node 7:4321/15: passive no -> yes\n", DRY_LINE, 0);
  EXPECT_EQ(dir.list("sem"), std::vector<std::string>{"febusy.1"});
  EXPECT_TRUE(same_bytes(dir.config(), bytes));
}

// Where the real run could not write, the dry run gives its message and exit
// code: a file the user may only read, a semaphore directory that is missing,
// a directory where fastecho.new cannot be made. A fastecho.bak that is a
// directory gets the real save's warning, and the run still succeeds, as the
// real one does once the new configuration is in place.
TEST(DryRun, FailsWhereTheSaveWould) {
  struct Case {
    const char* what;
    std::string fault;             // for the preloaded shim; "" none
    bool missing_semaphore_dir;    // the semaphore directory is gone
    bool backup_is_directory;      // fastecho.bak is a directory
  };
  const Case cases[] = {
      {"a file the user may only read", "open:fastecho.cfg:EACCES:writing", false, false},
      {"no semaphore directory", "", true, false},
      {"fastecho.bak a directory", "", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.fault.empty() && on_windows()) continue;  // the shim is POSIX only
    // The dry run first, in the same directory: it leaves nothing behind
    // that the real run could trip over.
    CommandDir dir;
    fixture::Config config = dry_config(dir);
    if (c.missing_semaphore_dir) config.semaphore_dir = dir.file_path("gone");
    dir.make_dir("sem");
    if (c.backup_is_directory) dir.make_dir("fastecho.bak");
    dir.write_config(fixture::build(config));
    RunOptions options;
    options.fault = c.fault;
    const RunResult dry = dir.run({"-n", "disable", "15"}, options);
    const RunResult real = dir.run({"disable", "15"}, options);
    EXPECT_NE(real.err, "");
    const std::string would = real.exit_code == 0 ? "would change node 7:4321/15: passive no -> yes\n" : "";
    expect_output(dry, real.out + would, real.err + DRY_LINE, real.exit_code);
  }
}

TEST(DryRun, ReportsRunAsWithoutIt) {
  CommandDir dir;
  const std::vector<uint8_t> bytes = install(dir, dry_config(dir));
  for (const std::vector<std::string>& args : {std::vector<std::string>{"check", "node", "all"},
                                               {"check", "area", "*"},
                                               {"list", "areas", "*"},
                                               {"list", "nodes"}}) {
    const RunResult plain = dir.run(args);
    std::vector<std::string> dry = {"--dry-run"};
    dry.insert(dry.end(), args.begin(), args.end());
    expect_output(dir.run(dry), plain.out, plain.err, plain.exit_code);
  }
  expect_untouched(dir, bytes);
}

// The lines of a dry run are the changes "tarvik diff" shows after the real
// run, word for word: "+" is "would add", "-" "would remove", "~" "would change".
TEST(DryRun, AgreesWithTheDiffOfTheRealRun) {
  const std::vector<std::vector<std::string>> commands = {
      {"subscribe", "20", "ECHO.*"},
      {"chnode", "15", "pwd", "secret", "level", "7", "groups", "AB"},
      {"rmnode", "20"},
      {"addnode", "7:4321/99", "Joe", "pw", "", "", "10"},
      {"charea", "ECHO.*", "M", "GC"},
      {"rmarea", "ECHO.TWO"},
      {"addarea", "NEW.AREA", "New", "A", "echomail", "passthru"},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0]);
    CommandDir dir;
    install(dir, dry_config(dir));
    std::vector<std::string> dry = {"-n"};
    dry.insert(dry.end(), command.begin(), command.end());
    const RunResult shown = dir.run(dry);
    ASSERT_EQ(shown.exit_code, 0) << shown.err;
    const RunResult real = dir.run(command);
    ASSERT_EQ(real.exit_code, 0) << real.err;
    const RunResult diff = dir.run({"diff"});
    EXPECT_EQ(diff.exit_code, 1);
    std::string expected = real.out;
    size_t at = 0;
    while (at < diff.out.size()) {
      const size_t end = diff.out.find('\n', at);
      const std::string line = diff.out.substr(at, end - at);
      const char* word = line[0] == '+' ? "add" : line[0] == '-' ? "remove" : "change";
      expected += std::string("would ") + word + " " + line.substr(2) + "\n";
      at = end + 1;
    }
    EXPECT_EQ(shown.out, expected);
  }
}

}  // namespace
