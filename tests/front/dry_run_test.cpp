// -n / --dry-run through the real binary: an editing command prints what the
// real run prints and exits as it does, then says that nothing was written,
// and the disk is as it was: no new configuration, no backup, no semaphore,
// no message-base directory.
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
  };
  const Case cases[] = {
      {{"subscribe", "20", "ECHO.*", "NO.SUCH"}, {}, true, {}},
      {{"disable", "15"}, {}, true, {}},
      {{"chnode", "15", "pwd", "secret", "level", "7"}, {}, true, {}},
      {{"chnode", "15", "arcsize", "0"}, {}, false, {}},
      {{"rmnode", "20", "99"}, {}, true, {}},
      {{"addnode", "7:4321/99", "Joe", "pw", "", "", "10"}, {}, true, {}},
      {{"addarea", "NEW.JAM", "New", "A", "echomail", "JAM", "C:\\FE\\JAM\\NEWJAM"},
       {{"TARVIK_DRIVE_C", "."}},
       true,
       {"FE"}},
      // The warning about the drive comes in the dry run too.
      {{"addarea", "NEW.JAM", "New", "A", "echomail", "JAM", "C:\\FE\\JAM\\NEWJAM"}, {}, true, {}},
      {{"charea", "ECHO.ONE", "M"}, {}, true, {}},
      {{"charea", "NO.*", "M"}, {}, false, {}},
      {{"rmarea", "ECHO.TWO"}, {}, true, {}},
      {{"disable", "x15"}, {}, false, {}},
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
    expect_output(dir.run(args, options), real.out, real.err + DRY_LINE, real.exit_code);
    expect_untouched(dir, dry_bytes);
  }
}

TEST(DryRun, TakesNoSemaphoreAndOpensTheFileForReadingOnly) {
  SKIP_ON_WINDOWS("the preloaded fault shim");
  CommandDir dir;
  const std::vector<uint8_t> bytes = install(dir, dry_config(dir));
  dir.write_text("sem/febusy.1", "");
  RunOptions options;
  // Opening fastecho.cfg for writing fails, as for a user who may only read it.
  options.fault = "open:fastecho.cfg:EACCES:writing";
  expect_output(dir.run({"-c", dir.path(), "-n", "disable", "15"}, options), "", DRY_LINE, 0);
  EXPECT_EQ(dir.list("sem"), std::vector<std::string>{"febusy.1"});
  EXPECT_TRUE(same_bytes(dir.config(), bytes));
  // The real run with the same fault does need to write.
  EXPECT_EQ(dir.run({"disable", "15"}, options).exit_code, 1);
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

}  // namespace
