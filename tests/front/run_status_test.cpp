// The exit code says whether the run did all it was asked: a mask list that
// could not be read, or output that could not be written, fails the run.
#include "nodes/node_fixture.h"

#include "harness/command_run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

using namespace nodetest;

namespace {

fixture::Config status_config(const CommandDir& dir) {
  fixture::Config config = base_config(dir);
  config.nodes = {make_node(addr(7, 4321, 15), "Ann", {0})};
  config.areas = {make_area("ECHO.ONE", 0), make_area("ECHO.TWO", 1)};
  return config;
}

TEST(RunStatus, ListThatCannotBeReadFailsTheRun) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string out, err;
  };
  const Case cases[] = {
      {"a list that is missing", {"rmarea", "@missing.lst"}, "No changes made\n",
       "Can't open missing.lst: No such file or directory!\n"},
      // Windows refuses to open a directory as a file at all.
      {"a directory as a list", {"rmarea", "@sem"}, "No changes made\n",
       on_windows() ? "Can't open sem: Is a directory!\n" : "Can't read sem: Is a directory!\n"},
      {"the empty list name", {"check", "node", "@", "99"}, "No such user 99\n",
       "Can't open : No such file or directory!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandDir dir;
    const std::vector<uint8_t> old_bytes = install(dir, status_config(dir));
    expect_output(dir.run(c.args), c.out, c.err, 1);
    expect_untouched(dir, old_bytes);
  }
}

// Standard input is read to its end before the configuration is opened: with
// its producer still writing, the run waits for it and has not yet looked for
// fastecho.cfg (nor taken FastEcho's semaphore) when the break comes.
TEST(RunStatus, StandardInputIsReadBeforeTheLoad) {
  SKIP_ON_WINDOWS("signals");
  CommandDir dir;
  RunOptions options;
  options.stdin_text = "ECHO.ONE\n";
  options.stdin_stays_open = true;
  options.signal = SIGTERM;
  options.signal_after_ms = 300;
  expect_output(dir.run({"subscribe", "15", "@-"}, options), "\nProgram terminated\n", "", 4);
}

TEST(RunStatus, OutputThatCannotBeWrittenFailsTheRun) {
  SKIP_ON_WINDOWS("/dev/full");
  CommandDir dir;
  install(dir, status_config(dir));
  RunOptions options;
  options.stdout_path = "/dev/full";
  const RunResult run = dir.run({"check", "node", "all"}, options);
  EXPECT_EQ(run.err, "Can't write to standard output: No space left on device!\n");
  EXPECT_EQ(run.exit_code, 1);
}

}  // namespace
