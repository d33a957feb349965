// FastEcho's busy semaphore: the file name, the waiting for other programs, the
// refusals, the release, and the configuration file closed during the wait.
#include "store/busy_semaphore.h"

#include "fecfg/fixture.h"
#include "harness/command_run.h"
#include "harness/host_calls.h"
#include "platform/platform.h"
#include "store/config_path.h"
#include "store/path_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using pathtest::ScopedEnv;
using pathtest::TempDir;

namespace {

const std::string BUSY = "Fastecho busy, waiting...\n";

// The line after BUSY that names the file waited for.
std::string waiting_for(const std::string& path, const std::string& age) {
  return "Waiting for " + path + (age.empty() ? "" : ", made " + age + " ago") + "\n";
}
const std::string GAVE_UP = "Can't set febusy semaphore, exiting\n";

using Names = std::vector<std::string>;

class BusySemaphore : public ::testing::Test {
 protected:
  void SetUp() override { tmp.make_dirs("sem"); }
  void TearDown() override {
    release_semaphore();
  }

  // Takes the semaphore with standard error captured into `err`.
  int take(const std::string& semaphore_dir) {
    ::testing::internal::CaptureStderr();
    const int result = take_busy_semaphore(semaphore_dir.c_str());
    err = ::testing::internal::GetCapturedStderr();
    return result;
  }

  // Runs `action` on another thread as soon as the run has stepped back twice
  // (deleted its own FEBUSY.0 on seeing another program's file in `dir`): the
  // wait is then under way and its lines, with the age of the file waited for,
  // are out, however fast or slow the machine. (After the first step back the
  // age may not have been read yet.)
  static std::thread after_second_step_back(const std::string& dir, std::function<void()> action) {
    auto watch = std::make_shared<DeletionWatch>(dir);
    return std::thread([watch, action = std::move(action)] {
      for (int step = 0; step < 2; ++step)
        if (!watch->wait_for("FEBUSY.0")) ADD_FAILURE() << "the run never stepped back for FEBUSY.0";
      action();
    });
  }

  // Removes files of the temporary tree once the run waits.
  std::thread remove_when_waiting(const std::vector<std::string>& names) {
    return after_second_step_back(tmp.at("sem"), [this, names] {
      for (const std::string& name : names) std::filesystem::remove(tmp.at(name));
    });
  }

  ScopedEnv second{"TARVIK_TEST_SECOND_MS", "1"};
  ScopedEnv task{"TASK", std::nullopt};
  TempDir tmp;
  std::string err;
};

TEST_F(BusySemaphore, EmptyDirectoryTakesNoSemaphore) {
  EXPECT_EQ(take(""), 0);
  EXPECT_EQ(err, "");
  EXPECT_FALSE(semaphore_path_set());
  EXPECT_FALSE(semaphore_held());
  release_semaphore();
  EXPECT_EQ(tmp.list("sem"), Names{});
}

TEST_F(BusySemaphore, FileNameFromTask) {
  struct Case {
    std::string dir_suffix;
    std::optional<std::string> task;
    std::string file;
  } const cases[] = {
      {"", std::nullopt, "FEBUSY.0"},
      {"/", std::nullopt, "FEBUSY.0"},
      {"\\", std::nullopt, "FEBUSY.0"},
      {"", "3", "FEBUSY.3"},
      {"/", "12", "FEBUSY.12"},
      {"", "aZ9", "FEBUSY.aZ9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("suffix '" + c.dir_suffix + "', TASK " + c.task.value_or("unset"));
    ScopedEnv task_value("TASK", c.task);
    EXPECT_EQ(take(tmp.at("sem") + c.dir_suffix), 0);
    EXPECT_EQ(err, "");
    EXPECT_TRUE(semaphore_held());
    EXPECT_TRUE(semaphore_path_set());
    EXPECT_EQ(tmp.list("sem"), Names{c.file});
    // Who made it, so that a later run can tell a file its writer left behind.
    std::string host;
    platform::host_name(host);
    // (Read and closed again: Windows deletes no file that is open without
    // sharing the delete, as the C runtime opens it.)
    const std::string content = [&] {
      std::ifstream file(tmp.at("sem/" + c.file), std::ios::binary);
      return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }();
    EXPECT_EQ(content, "tarvik " + std::to_string(platform::process_id()) + " " + host + "\n");

    release_semaphore();
    EXPECT_FALSE(semaphore_held());
    EXPECT_FALSE(semaphore_path_set());
    EXPECT_EQ(tmp.list("sem"), Names{}) << "release deletes the file";
    release_semaphore();  // a second release has nothing left to do
  }
}

TEST_F(BusySemaphore, TaskMustBeADosExtension) {
  // TASK becomes part of the path: a "/" or ".." would lead it elsewhere.
  for (const char* value : {"", "1234", "../x", "a/b", "1 2", ".", "-1", "\xe4"}) {
    SCOPED_TRACE(value);
    // A Windows environment holds no empty value: setting one unsets it.
    if (on_windows() && *value == '\0') continue;
    ScopedEnv task_value("TASK", std::string(value));
    EXPECT_EQ(take(tmp.at("sem")), 1);
    EXPECT_EQ(err, std::string("Invalid TASK ") + value + ": it must be one to three letters or digits!\n");
    EXPECT_FALSE(semaphore_path_set());
    EXPECT_EQ(tmp.list("sem"), Names{});
  }
}

TEST_F(BusySemaphore, DirectoryWithReferencesAndDrive) {
  SKIP_ON_WINDOWS("drive letters are native on Windows: TARVIK_DRIVE_X is not used");
  tmp.make_dirs("fe/Sem");
  ScopedEnv fedir("TVK_FEDIR", "D:\\FE");
  ScopedEnv drive("TARVIK_DRIVE_D", tmp.path());
  ScopedEnv unset("TVK_UNSET", std::nullopt);

  EXPECT_EQ(take("$[TVK_FEDIR]$[TVK_UNSET]\\SEM\\"), 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(tmp.list("fe/Sem"), Names{"FEBUSY.0"}) << "the directory as found on disk";
  release_semaphore();
  EXPECT_EQ(tmp.list("fe/Sem"), Names{});
}

TEST_F(BusySemaphore, WaitsWhileAnotherProgramIsBusy) {
  // Names of any case that begin with "febusy." belong to other programs, also
  // the own name in another case; the own name itself is an earlier run's.
  for (const std::string name : {"febusy.1", "FEBUSY.7", "FeBuSy.x", "febusy.0", "FEBUSY.", "febusy.cfg"}) {
    SCOPED_TRACE(name);
    // Windows tells no letter cases apart (febusy.0 is the own name there) and
    // drops a name's last dot.
    if (on_windows() && (name == "febusy.0" || name == "FEBUSY.")) continue;
    tmp.write_file("sem/" + name);
    tmp.set_age("sem/" + name, 330);
    std::thread remover = remove_when_waiting({"sem/" + name});
    const int result = take(tmp.at("sem"));
    remover.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(err, BUSY + waiting_for(host_form(tmp.at("sem/" + name)), "5 minutes"))
        << "the messages once, however long the wait";
    EXPECT_TRUE(semaphore_held());
    EXPECT_EQ(tmp.list("sem"), Names{"FEBUSY.0"});
    release_semaphore();
  }
}

TEST_F(BusySemaphore, OtherNamesDoNotCount) {
  for (const char* name : {"febusy", "FEBUSY0", "xfebusy.1", "febus.1", "busy.1", "FEBUSY"}) {
    SCOPED_TRACE(name);
    tmp.write_file(std::string("sem/") + name);
    EXPECT_EQ(take(tmp.at("sem")), 0);
    EXPECT_EQ(err, "");
    Names expected = {"FEBUSY.0", name};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tmp.list("sem"), expected);
    release_semaphore();
    std::filesystem::remove(tmp.at(std::string("sem/") + name));
  }
}

TEST_F(BusySemaphore, GivesUpAfterTwentyMinutes) {
  // An own file that an earlier run left behind: every creation fails, and the
  // file is not this run's to delete.
  tmp.write_file("sem/FEBUSY.0", "left");
  tmp.set_age("sem/FEBUSY.0", 3 * 86400 + 3600);

  EXPECT_EQ(take(tmp.at("sem")), 244);
  EXPECT_EQ(err, BUSY + waiting_for(host_form(tmp.at("sem/FEBUSY.0")), "3 days") + GAVE_UP);
  EXPECT_FALSE(semaphore_held());
  EXPECT_EQ(tmp.list("sem"), Names{"FEBUSY.0"});
  release_semaphore();
  EXPECT_EQ(tmp.list("sem"), Names{"FEBUSY.0"}) << "release leaves the earlier run's file alone";

}

TEST(BusySemaphoreAge, AgeOfTheFileWaitedFor) {
  struct Case {
    int64_t seconds;
    std::string age;
  } const cases[] = {
      {0, "0 seconds"}, {1, "1 second"}, {119, "119 seconds"}, {120, "2 minutes"}, {7199, "119 minutes"},
      {7200, "2 hours"}, {2 * 86400 - 1, "47 hours"}, {2 * 86400, "2 days"},
  };
  for (const Case& c : cases) EXPECT_EQ(age_text(c.seconds), c.age) << c.seconds;
}

TEST_F(BusySemaphore, ErrorsThatWaitingCannotCureEndAtOnce) {
  // A missing directory, a path through a file: no twenty minutes of waiting,
  // and nothing created. (Windows names a path through a file as not found.)
  tmp.write_file("plain");
  struct Case {
    std::string dir;
    std::string text;
    std::string windows_text;
  } const cases[] = {
      {"nowhere", "No such file or directory", "No such file or directory"},
      {"plain", "Not a directory", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    EXPECT_EQ(take(tmp.at(c.dir)), 244);
    EXPECT_EQ(err, "Can't create semaphore " + host_form(tmp.at(c.dir + "/FEBUSY.0")) + ": " +
                       (on_windows() ? c.windows_text : c.text) + "!\n");
    EXPECT_FALSE(semaphore_path_set());
  }
  EXPECT_FALSE(tmp.exists("nowhere"));
}

TEST_F(BusySemaphore, UnmappedDriveRefusedAtOnce) {
  SKIP_ON_WINDOWS("drive letters are native on Windows: TARVIK_DRIVE_X is not used");
  ScopedEnv unset("TARVIK_DRIVE_Q", std::nullopt);

  EXPECT_EQ(take("q:\\FE\\SEM"), 1);
  EXPECT_EQ(err, "Can't map semaphore directory q:\\FE\\SEM: set TARVIK_DRIVE_Q to the directory of drive Q:!\n");
  EXPECT_FALSE(semaphore_path_set());
}

TEST_F(BusySemaphore, PathOfAtMost255Characters) {
  // "<dir>/FEBUSY.0" of exactly 255 characters is used; one more is refused,
  // never cut short to a name nobody looks for.
  const std::string prefix = tmp.path() + "/";
  const size_t fill = 255 - prefix.size() - std::string("/FEBUSY.0").size();
  const std::string longest = std::string(fill, 'd');
  tmp.make_dirs(longest);
  tmp.make_dirs(longest + "e");

  EXPECT_EQ(take(prefix + longest), 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(tmp.list(longest), Names{"FEBUSY.0"});
  release_semaphore();

  const std::string too_long = host_form(prefix + longest + "e/FEBUSY.0");
  EXPECT_EQ(take(prefix + longest + "e"), 1);
  EXPECT_EQ(err, "Semaphore path " + too_long + " is longer than 255 characters!\n");
  EXPECT_FALSE(semaphore_path_set());
  EXPECT_EQ(tmp.list(longest + "e"), Names{});

}

TEST(BusySemaphoreBreak, BreakDuringTheWaitLeavesNoSemaphore) {
  // A dropped remote session (hangup) and Ctrl-\ end the run like Ctrl-C.
  SKIP_ON_WINDOWS("breaks sent as signals");
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
  SCOPED_TRACE(signal);
  CommandDir dir;
  fixture::Config config;
  config.semaphore_dir = dir.file_path("sem");
  config.akas = {{2, 5020, 10, 0}};
  fixture::Node node;
  node.address = {2, 5020, 1, 0};
  node.sysop_name = "Ann";
  config.nodes = {node};
  const std::vector<uint8_t> bytes = fixture::build(config);
  dir.write_config(bytes);
  dir.make_dir("sem");
  dir.write_file("sem/febusy.7", {});
  dir.set_age("sem/febusy.7", 630);

  RunOptions options;
  options.second_ms = 50;
  options.signal = signal;
  options.signal_after_ms = 300;
  const RunResult run = dir.run({"disable", "2:5020/1"}, options);

  EXPECT_EQ(run.out, "\nProgram terminated\n");
  EXPECT_EQ(run.err, BUSY + waiting_for(dir.file_path("sem/febusy.7"), "10 minutes"));
  EXPECT_EQ(run.exit_code, 4);
  EXPECT_EQ(dir.list("sem"), Names{"febusy.7"});
  EXPECT_EQ(dir.config(), bytes);
  EXPECT_EQ(dir.list(), (Names{"fastecho.cfg", "sem", "tarvik"}));
  }
}

// A configuration of one node whose semaphore lies in `semaphore_dir`; with
// `passive`, as "disable" of that node saves it.
std::vector<uint8_t> one_node_config(const std::string& semaphore_dir, bool passive) {
  fixture::Config config;
  config.semaphore_dir = semaphore_dir;
  config.akas = {{2, 5020, 10, 0}};
  fixture::Node node;
  node.address = {2, 5020, 1, 0};
  node.sysop_name = "Ann";
  node.flags = passive ? 0x01 : 0x00;
  config.nodes = {node};
  return fixture::build(config);
}

TEST(BusySemaphoreCommand, TwelveHundredAttempts) {
  // The own file cannot be created for so many attempts: the 1200th is the last.
  SKIP_ON_WINDOWS("the preloaded fault shim");
  struct Case {
    int failed_attempts;
    int exit_code;
    std::string err;
  } const cases[] = {
      {1199, 0, BUSY},
      {1200, 244, BUSY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failed_attempts);
    CommandDir dir;
    dir.make_dir("sem");
    const std::vector<uint8_t> old_bytes = one_node_config(dir.file_path("sem"), false);
    dir.write_config(old_bytes);
    RunOptions options;
    options.fault = "link:FEBUSY.0:EEXIST:times=" + std::to_string(c.failed_attempts);
    const RunResult run = dir.run({"disable", "2:5020/1"}, options);
    EXPECT_EQ(run.out, "");
    // The file that the failing creation reports is not there to be dated.
    EXPECT_EQ(run.err, c.err + waiting_for(dir.file_path("sem/FEBUSY.0"), "") + (c.exit_code == 0 ? "" : GAVE_UP));
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(dir.config(), c.exit_code == 0 ? one_node_config(dir.file_path("sem"), true) : old_bytes);
    EXPECT_EQ(dir.list("sem"), Names{});
  }
}

TEST(BusySemaphoreCommand, DriveOfTheSemaphoreDirectory) {
  // Without its drive variable the run ends at once, before any attempt; with
  // it the semaphore is taken in the directory as found on disk.
  SKIP_ON_WINDOWS("drive letters are native on Windows: TARVIK_DRIVE_X is not used");
  struct Case {
    bool drive_set;
    std::string err;
    int exit_code;
  } const cases[] = {
      {false, "Can't map semaphore directory Q:\\FE\\SEM: set TARVIK_DRIVE_Q to the directory of drive Q:!\n", 1},
      {true, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive_set ? "TARVIK_DRIVE_Q set" : "TARVIK_DRIVE_Q unset");
    CommandDir dir;
    dir.make_dir("q");
    dir.make_dir("q/Fe");
    dir.make_dir("q/Fe/sem");
    const std::vector<uint8_t> old_bytes = one_node_config("Q:\\FE\\SEM", false);
    dir.write_config(old_bytes);
    RunOptions options;
    if (c.drive_set) options.env["TARVIK_DRIVE_Q"] = dir.file_path("q");
    const RunResult run = dir.run({"disable", "2:5020/1"}, options);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(dir.config(), c.exit_code == 0 ? one_node_config("Q:\\FE\\SEM", true) : old_bytes);
    EXPECT_EQ(dir.list("q"), Names{"Fe"});
    EXPECT_EQ(dir.list("q/Fe"), Names{"sem"});
    EXPECT_EQ(dir.list("q/Fe/sem"), Names{});
    EXPECT_EQ(dir.exists("fastecho.bak"), c.exit_code == 0);
  }
}

}  // namespace
