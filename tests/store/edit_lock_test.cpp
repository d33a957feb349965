// Editing runs take turns through a lock of the configuration's directory,
// whatever the semaphore setting; what a dead run left never blocks; what
// waiting cannot cure ends a run at once; reports only read.
#include "harness/host_calls.h"
#include "nodes/node_fixture.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

using namespace nodetest;

namespace {

const std::string BUSY = "Fastecho busy, waiting...\n";
const std::string GAVE_UP = "Can't set febusy semaphore, exiting\n";

// One node (7:4321/15) and `areas` areas AREA.0 ...; the semaphore directory
// "sem" when `with_semaphore`, else none.
fixture::Config lock_config(const CommandDir& dir, bool with_semaphore, int areas) {
  fixture::Config config = base_config(dir);
  if (!with_semaphore) config.semaphore_dir.clear();
  config.nodes = {make_node(addr(7, 4321, 15), "Ann")};
  for (int i = 0; i < areas; ++i)
    config.areas.push_back(make_area("AREA." + std::to_string(i), static_cast<uint16_t>(i)));
  return config;
}

// The host's name, as the tool writes it into its semaphore.
std::string host_name() {
  std::string host;
  platform::host_name(host);
  return host;
}

// The directory as the tool names it: its own path has no symbolic links.
std::string real_path(const std::string& path) { return std::filesystem::canonical(path).string(); }

TEST(EditLock, ParallelEditorsAllLandWithAndWithoutSemaphoreDirectory) {
  // Without FastEcho's semaphore, every save used to take the live fastecho.new
  // of another run for a leftover: most changes were lost.
  constexpr int RUNS = 16;
  for (bool with_semaphore : {false, true}) {
    SCOPED_TRACE(with_semaphore ? "semaphore directory" : "no semaphore directory");
    CommandDir dir;
    fixture::Config config = lock_config(dir, with_semaphore, RUNS);
    const std::vector<uint8_t> old_bytes = install(dir, config);
    std::vector<std::vector<std::string>> commands;
    for (int i = 0; i < RUNS; ++i) commands.push_back({"subscribe", "15", "AREA." + std::to_string(i)});
    // On Windows no file that another process holds open can be replaced: a
    // run that is starting reads the file once before it waits for the lock,
    // and the save of the run that holds the lock may have to wait for it
    // ("Config locked"); its ten attempts get seconds long enough for that.
    RunOptions options;
    options.second_ms = on_windows() ? 50 : 5;
    const std::vector<RunResult> results = run_parallel(dir, commands, options);
    ASSERT_EQ(results.size(), static_cast<size_t>(RUNS));
    const std::string LOCKED = "Config locked, waiting...\n";
    for (int i = 0; i < RUNS; ++i) {
      SCOPED_TRACE(i);
      const RunResult& result = results[static_cast<size_t>(i)];
      EXPECT_EQ(result.exit_code, 0);
      EXPECT_EQ(result.out, "15 subscribed to AREA." + std::to_string(i) + "\n");
      std::string err = result.err;
      if (on_windows() && err.find(LOCKED) != std::string::npos) err.erase(err.find(LOCKED), LOCKED.size());
      // Some runs wait their turn; they say so and nothing else.
      if (!err.empty()) {
        EXPECT_EQ(err.rfind(BUSY + "Waiting for another tarvik run that edits the configuration in ", 0), 0u)
            << result.err;
      }
    }
    for (int i = 0; i < RUNS; ++i) config.nodes[0].areas.push_back(static_cast<uint16_t>(i));
    EXPECT_TRUE(same_bytes(dir.config(), fixture::build(config)));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"fastecho.bak", "fastecho.cfg", "sem", "tarvik"}));
    EXPECT_TRUE(dir.list("sem").empty());
  }
}

TEST(EditLock, LockHeldByAnotherRunIsWaitedForLikeTheSemaphore) {
  // The test plays the other run: it holds the lock of the directory.
  for (bool with_semaphore : {false, true}) {
    SCOPED_TRACE(with_semaphore ? "semaphore directory" : "no semaphore directory");
    CommandDir dir;
    const std::vector<uint8_t> old_bytes = install(dir, lock_config(dir, with_semaphore, 1));
    const int held = platform::open_directory(dir.path().c_str());
    ASSERT_GE(held, 0);
    ASSERT_EQ(platform::try_lock_exclusive(held), 0);
    const std::string waiting =
        BUSY + "Waiting for another tarvik run that edits the configuration in " + real_path(dir.path()) + "\n";

    // Twenty "minutes" of a zero-length second: the run gives up with 244.
    RunOptions options;
    options.second_ms = 0;
    RunResult run = dir.run({"subscribe", "15", "AREA.0"}, options);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, waiting + GAVE_UP);
    EXPECT_EQ(run.exit_code, 244);
    expect_untouched(dir, old_bytes);

    // A break meanwhile ends the run like a break in the semaphore's wait
    // (sent as a signal: POSIX hosts only).
    if (!on_windows()) {
      options.second_ms = 50;
      options.signal = SIGHUP;
      options.signal_after_ms = 300;
      run = dir.run({"subscribe", "15", "AREA.0"}, options);
      EXPECT_EQ(run.out, "\nProgram terminated\n");
      EXPECT_EQ(run.err, waiting);
      EXPECT_EQ(run.exit_code, 4);
      expect_untouched(dir, old_bytes);
    }

    // Reports do not take the lock.
    run = dir.run({"check", "node", "15"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
    platform::close_file(held);
  }
}

TEST(StaleSemaphore, LeftByADeadRunOfThisToolIsRemoved) {
  // A run killed while it held FEBUSY: the next edit removes the file, says so,
  // and goes on, whichever task the dead run had.
  for (const char* name : {"FEBUSY.0", "FEBUSY.7"}) {
    SCOPED_TRACE(name);
    CommandDir dir;
    fixture::Config config = lock_config(dir, true, 1);
    const std::vector<uint8_t> old_bytes = install(dir, config);
    const long pid = ended_process_id();
    dir.write_text(std::string("sem/") + name, "tarvik " + std::to_string(pid) + " " + host_name() + "\n");
    const RunResult run = dir.run({"subscribe", "15", "AREA.0"});
    EXPECT_EQ(run.out, "15 subscribed to AREA.0\n");
    EXPECT_EQ(run.err, "Removed semaphore " + dir.file_path("sem/") + name + " left by tarvik process " +
                           std::to_string(pid) + ", which no longer runs\n");
    EXPECT_EQ(run.exit_code, 0);
    config.nodes[0].areas = {0};
    expect_saved(dir, old_bytes, fixture::build(config));
  }
}

TEST(StaleSemaphore, OtherFilesStayAndAreWaitedFor) {
  // FastEcho's own file, one of another host (whose processes cannot be asked)
  // and one of a run that still lives are waited for, never removed.
  struct Case {
    std::string name;
    std::string content;
    std::string made_by;  // what the waiting line says of the writer
  };
  const std::string live = std::to_string(platform::process_id());
  const Case cases[] = {
      {"fastecho", "", ""},
      {"foreign text", "FastEcho 1.46\r\n", ""},
      {"other host", "tarvik " + std::to_string(ended_process_id()) + " elsewhere.example\n", "elsewhere.example"},
      {"live run", "tarvik " + live + " " + host_name() + "\n", host_name()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandDir dir;
    const std::vector<uint8_t> old_bytes = install(dir, lock_config(dir, true, 1));
    dir.write_text("sem/FEBUSY.0", c.content);
    dir.set_age("sem/FEBUSY.0", 330);
    // The wait is ended by a break on POSIX hosts; on Windows, where the tests
    // cannot send one, by twenty minutes of zero-length seconds.
    RunOptions options;
    options.second_ms = on_windows() ? 0 : 50;
    options.signal = on_windows() ? 0 : SIGTERM;
    options.signal_after_ms = 300;
    const RunResult run = dir.run({"subscribe", "15", "AREA.0"}, options);
    std::string waiting = "Waiting for " + dir.file_path("sem/FEBUSY.0") + ", made 5 minutes ago";
    if (!c.made_by.empty()) {
      const std::string pid = c.content.substr(7, c.content.find(' ', 7) - 7);
      waiting += " by tarvik process " + pid + " on " + c.made_by;
    }
    EXPECT_EQ(run.out, on_windows() ? "" : "\nProgram terminated\n");
    EXPECT_EQ(run.err, BUSY + waiting + "\n" + (on_windows() ? GAVE_UP : ""));
    EXPECT_EQ(run.exit_code, on_windows() ? 244 : 4);
    EXPECT_EQ(dir.list("sem"), std::vector<std::string>{"FEBUSY.0"});
    EXPECT_TRUE(same_bytes(dir.config(), old_bytes));
  }
}

TEST(SemaphoreErrors, WhatWaitingCannotCureEndsTheRunAtOnce) {
  // Only an existing FEBUSY file is waited for: a missing or read-only
  // semaphore directory, or one that is a file, ends the run with 244 and a
  // message that names the semaphore path and the system's error.
  // Windows names a path through a file as a path not found; the failures
  // made with the fault shim are tested on Linux only (a preloaded library).
  struct Case {
    std::string name;
    std::string fault;
    std::string text;
    std::string windows_text;
  } const cases[] = {
      {"missing directory", "", "No such file or directory", "No such file or directory"},
      {"directory is a file", "", "Not a directory", "No such file or directory"},
      {"not writable", "open:/sem:EACCES", "Permission denied", ""},
      {"read-only disk", "open:/sem:EROFS", "Read-only file system", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (on_windows() && !c.fault.empty()) continue;
    CommandDir dir;
    fixture::Config config = lock_config(dir, true, 1);
    const std::vector<uint8_t> old_bytes = fixture::build(config);
    dir.write_config(old_bytes);
    if (c.name == "directory is a file") dir.write_text("sem", "");
    if (!c.fault.empty()) dir.make_dir("sem");
    RunOptions options;
    options.fault = c.fault;
    options.second_ms = 1000;  // a wait would show as a test that takes minutes
    const RunResult run = dir.run({"subscribe", "15", "AREA.0"}, options);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Can't create semaphore " + dir.file_path("sem/FEBUSY.0") + ": " +
                           (on_windows() ? c.windows_text : c.text) + "!\n");
    EXPECT_EQ(run.exit_code, 244);
    EXPECT_TRUE(same_bytes(dir.config(), old_bytes));
    EXPECT_FALSE(dir.exists("fastecho.new"));
  }
}

TEST(SemaphoreErrors, TaskMustBeOneToThreeLettersOrDigits) {
  // TASK becomes the semaphore's extension: anything that could lead the path
  // elsewhere, or that DOS could not name, is refused before any file is made.
  struct Case {
    std::string task;
    bool accepted;
  } const cases[] = {
      {"1", true}, {"a2Z", true}, {"../x", false}, {"a/b", false}, {"..", false},
      {"1 2", false}, {"", false}, {"1234", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("TASK '" + c.task + "'");
    CommandDir dir;
    fixture::Config config = lock_config(dir, true, 1);
    const std::vector<uint8_t> old_bytes = install(dir, config);
    RunOptions options;
    options.env["TASK"] = c.task;
    const RunResult run = dir.run({"subscribe", "15", "AREA.0"}, options);
    if (c.accepted) {
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.exit_code, 0);
      config.nodes[0].areas = {0};
      expect_saved(dir, old_bytes, fixture::build(config));
    } else {
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "Invalid TASK " + c.task + ": it must be one to three letters or digits!\n");
      EXPECT_EQ(run.exit_code, 1);
      expect_untouched(dir, old_bytes);
    }
  }
}

TEST(ReadOnlyConfiguration, ReportsRunEditsAreRefusedAtOnce) {
  // A user who may read fastecho.cfg but not write it: check and list work,
  // an edit ends at once with the system's error (no ten attempts).
  SKIP_ON_WINDOWS("the preloaded fault shim");
  CommandDir dir;
  const std::vector<uint8_t> old_bytes = install(dir, lock_config(dir, true, 1));
  RunOptions options;
  options.fault = "open:fastecho.cfg:EACCES:writing";
  options.second_ms = 1000;
  for (const std::vector<std::string>& report :
       {std::vector<std::string>{"check", "node", "15"}, std::vector<std::string>{"check", "area", "*"},
        std::vector<std::string>{"list", "areas", "*"}}) {
    SCOPED_TRACE(report[0] + " " + report[1]);
    const RunResult run = dir.run(report, options);
    EXPECT_NE(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
  }
  const RunResult edit = dir.run({"subscribe", "15", "AREA.0"}, options);
  EXPECT_EQ(edit.out, "");
  EXPECT_EQ(edit.err, "Can't open " + real_path(dir.path()) + "/fastecho.cfg: Permission denied!\n");
  EXPECT_EQ(edit.exit_code, 1);
  expect_untouched(dir, old_bytes);
}

}  // namespace
