// A run given --wait SECONDS (or TARVIK_WAIT) waits at most so long for
// FastEcho's semaphore and the other editors' lock together, says once a
// minute how long it has waited, and with no time to wait gives up at once.
#include "nodes/node_fixture.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace nodetest;

namespace {

const std::string BUSY = "Fastecho busy, waiting...\n";
const std::string GAVE_UP = "Can't set febusy semaphore, exiting\n";

// One node (7:4321/15) and the area AREA.0, the semaphore directory "sem".
fixture::Config wait_config(const CommandDir& dir) {
  fixture::Config config = base_config(dir);
  config.nodes = {make_node(addr(7, 4321, 15), "Ann")};
  config.areas = {make_area("AREA.0", 0)};
  return config;
}

// The edit the runs make, behind the options of the case.
std::vector<std::string> edit(std::vector<std::string> options) {
  options.insert(options.end(), {"subscribe", "15", "AREA.0"});
  return options;
}

// The lines of a run that waited `waited` seconds under a limit of `limit`:
// one at each full minute after which it still waited.
std::string progress(unsigned limit, unsigned waited) {
  std::string lines;
  for (unsigned t = 60; t < waited; t += 60)
    lines += "Still waiting: " + std::to_string(t) + " s so far, at most " + std::to_string(limit - t) + " s more\n";
  return lines;
}

// The directory as the tool names it: its own path has no symbolic links.
std::string real_path(const std::string& path) { return std::filesystem::canonical(path).string(); }

TEST(WaitLimit, BoundsTheWaitForFastEcho) {
  // FastEcho's febusy.1 stays for good: the limit alone ends the wait.
  struct Case {
    std::string name;
    std::vector<std::string> options;
    const char* variable;  // TARVIK_WAIT, nullptr for unset
    bool busy;
    std::string err;  // after the line that names the file (see below)
    int exit_code;
  };
  const Case cases[] = {
      {"--wait 0", {"--wait", "0"}, nullptr, true, "no wait", 244},
      {"TARVIK_WAIT=0", {}, "0", true, "no wait", 244},
      {"--wait 0, FastEcho idle", {"--wait", "0"}, nullptr, false, "", 0},
      {"--wait=5", {"--wait=5"}, nullptr, true, GAVE_UP, 244},
      {"a minute exactly: no line", {"--wait", "60"}, nullptr, true, GAVE_UP, 244},
      {"two minutes", {"--wait", "120"}, nullptr, true, progress(120, 120) + GAVE_UP, 244},
      {"150 seconds", {"--wait", "150"}, nullptr, true, progress(150, 150) + GAVE_UP, 244},
      {"the option wins", {"--wait", "61"}, "0", true, progress(61, 61) + GAVE_UP, 244},
      // Twenty minutes of zero-length seconds, and no minute lines.
      {"an empty variable is unset", {}, "", true, GAVE_UP, 244},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandDir dir;
    fixture::Config config = wait_config(dir);
    const std::vector<uint8_t> old_bytes = install(dir, config);
    if (c.busy) {
      dir.write_text("sem/febusy.1", "");
      dir.set_age("sem/febusy.1", 330);
    }
    RunOptions options;
    options.second_ms = 0;
    if (c.variable != nullptr) options.env["TARVIK_WAIT"] = c.variable;
    const RunResult run = dir.run(edit(c.options), options);
    const std::string file = dir.file_path("sem/febusy.1") + ", made 5 minutes ago\n";
    if (!c.busy) {
      EXPECT_EQ(run.out, "15 subscribed to AREA.0\n");
      EXPECT_EQ(run.err, "");
      config.nodes[0].areas = {0};
      expect_saved(dir, old_bytes, fixture::build(config));
      continue;
    }
    // Without a second to wait the run does not say it waits: it names what is
    // busy and gives up.
    const std::string expected =
        c.err == "no wait" ? "Fastecho busy: " + file + GAVE_UP : BUSY + "Waiting for " + file + c.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, expected);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_TRUE(same_bytes(dir.config(), old_bytes));
    EXPECT_EQ(dir.list("sem"), std::vector<std::string>{"febusy.1"});
  }
}

TEST(WaitLimit, EverySecondCountsAndTheLimitMayOutlastTwentyMinutes) {
  // The own file cannot be created for `failed_attempts` attempts: a limit of
  // N seconds makes N + 1 attempts, one at its start and one after each
  // second, however many more than the 1200 of a run without a limit.
  SKIP_ON_WINDOWS("the preloaded fault shim");
  struct Case {
    unsigned limit;
    int failed_attempts;
    int exit_code;
  } const cases[] = {
      {0, 1, 244}, {3, 3, 0}, {3, 4, 244}, {1300, 1250, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("--wait " + std::to_string(c.limit) + ", " + std::to_string(c.failed_attempts) + " failures");
    CommandDir dir;
    fixture::Config config = wait_config(dir);
    const std::vector<uint8_t> old_bytes = install(dir, config);
    RunOptions options;
    options.second_ms = 0;
    options.fault = "link:FEBUSY.0:EEXIST:times=" + std::to_string(c.failed_attempts);
    const RunResult run = dir.run(edit({"--wait", std::to_string(c.limit)}), options);
    // The file that the failing creation reports is not there to be dated.
    const std::string file = dir.file_path("sem/FEBUSY.0") + "\n";
    if (c.limit == 0) {
      EXPECT_EQ(run.err, "Fastecho busy: " + file + GAVE_UP);
    } else {
      const unsigned waited = c.exit_code == 0 ? static_cast<unsigned>(c.failed_attempts) : c.limit;
      EXPECT_EQ(run.err, BUSY + "Waiting for " + file + progress(c.limit, waited) + (c.exit_code == 0 ? "" : GAVE_UP));
    }
    EXPECT_EQ(run.exit_code, c.exit_code);
    if (c.exit_code == 0) {
      EXPECT_EQ(run.out, "15 subscribed to AREA.0\n");
      config.nodes[0].areas = {0};
      expect_saved(dir, old_bytes, fixture::build(config));
    } else {
      EXPECT_EQ(run.out, "");
      expect_untouched(dir, old_bytes);
    }
  }
}

TEST(WaitLimit, BoundsTheWaitForAnotherEditor) {
  // The test plays the other tarvik run: it holds the lock of the directory.
  struct Case {
    std::string limit;
    std::string err;  // "no wait", or what follows the waiting lines
  } const cases[] = {
      {"0", "no wait"},
      {"2", GAVE_UP},
      {"61", progress(61, 61) + GAVE_UP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("--wait " + c.limit);
    CommandDir dir;
    const std::vector<uint8_t> old_bytes = install(dir, wait_config(dir));
    const int held = platform::open_directory(dir.path().c_str());
    ASSERT_GE(held, 0);
    ASSERT_EQ(platform::try_lock_exclusive(held), 0);
    RunOptions options;
    options.second_ms = 0;
    const RunResult run = dir.run(edit({"--wait", c.limit}), options);
    platform::close_file(held);
    const std::string where = real_path(dir.path());
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err == "no wait"
                           ? "Fastecho busy: another tarvik run edits the configuration in " + where + "\n" + GAVE_UP
                           : BUSY + "Waiting for another tarvik run that edits the configuration in " + where +
                                 "\n" + c.err);
    EXPECT_EQ(run.exit_code, 244);
    expect_untouched(dir, old_bytes);
  }
}

TEST(WaitLimit, TheLockAndTheSemaphoreShareOneBudget) {
  // The other editor lets the lock go after a moment; then the own semaphore
  // file cannot be created for `LIMIT` attempts. The whole limit alone would
  // have outlasted that (see above: 3 failures under --wait 3 end well), but
  // the seconds spent on the lock are gone: the run gives up with 244, having
  // waited exactly the limit, and its minute lines count both waits. How long
  // the lock is held only moves the line that names the semaphore file among
  // the minute lines.
  SKIP_ON_WINDOWS("the preloaded fault shim");
  constexpr unsigned LIMIT = 1500;
  CommandDir dir;
  const std::vector<uint8_t> old_bytes = install(dir, wait_config(dir));
  const int held = platform::open_directory(dir.path().c_str());
  ASSERT_GE(held, 0);
  ASSERT_EQ(platform::try_lock_exclusive(held), 0);
  // Held well past the run's start, let go well before 1500 of its seconds of
  // a millisecond are over.
  std::thread other_editor([held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    platform::close_file(held);
  });
  RunOptions options;
  options.second_ms = 1;
  options.fault = "link:FEBUSY.0:EEXIST:times=" + std::to_string(LIMIT);
  const RunResult run = dir.run(edit({"--wait", std::to_string(LIMIT)}), options);
  other_editor.join();

  const std::string lock_line =
      "Waiting for another tarvik run that edits the configuration in " + real_path(dir.path()) + "\n";
  const std::string semaphore_line = "Waiting for " + dir.file_path("sem/FEBUSY.0") + "\n";
  std::string err = run.err;
  const size_t at = err.find(semaphore_line);
  ASSERT_NE(at, std::string::npos) << run.err;
  EXPECT_GT(at, err.find(lock_line)) << "the lock first, then the semaphore";
  err.erase(at, semaphore_line.size());
  EXPECT_EQ(err, BUSY + lock_line + progress(LIMIT, LIMIT) + GAVE_UP);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.exit_code, 244);
  expect_untouched(dir, old_bytes);
}

}  // namespace
