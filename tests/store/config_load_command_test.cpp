// Loading fastecho.cfg through the real binaries: the faults that only the
// system can produce (failed opens and reads, a file replaced before the
// semaphore is taken), and the small build's refusal of large blocks.
#include "fecfg/fixture.h"
#include "harness/command_run.h"
#include "store/load_test_config.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

fixture::Config small_config() { return storetest::load_test_config(tested_packer_block_type()); }

// Through the real binary: faults that only the system can produce.
TEST(ConfigLoadCommand, OnlyErrorsThatWaitingCuresAreWaitedOut) {
  SKIP_ON_WINDOWS("the preloaded fault shim");
  // Three failed opens: a busy file is waited for and then read; a denied
  // permission or a path through a non-directory ends the run at the first.
  struct Case {
    std::string error;
    std::string text;
    bool waited;
  } const cases[] = {
      {"EBUSY", "Device or resource busy", true},
      {"EAGAIN", "Resource temporarily unavailable", true},
      {"EACCES", "Permission denied", false},
      {"ENOTDIR", "Not a directory", false},
      {"ENOENT", "No such file or directory", false},
  };
  for (const Case& c : cases) {
    for (const char* command : {"check", "disable"}) {
      SCOPED_TRACE(c.error + " " + command);
      CommandDir dir;
      fixture::Config config = small_config();
      const std::vector<uint8_t> bytes = fixture::build(config);
      dir.write_config(bytes);
      RunOptions options;
      options.fault = "open:fastecho.cfg:" + c.error + ":times=3";
      const std::vector<std::string> args =
          std::string(command) == "check" ? std::vector<std::string>{"check", "node", "2:5020/1"}
                                          : std::vector<std::string>{"disable", "2:5020/1"};
      RunResult r = dir.run(args, options);
      const std::string cfg = std::filesystem::canonical(dir.path()).string() + "/fastecho.cfg";
      EXPECT_EQ(r.err, c.waited ? "Can't open " + cfg + ": " + c.text + " (another copy running?), waiting...\n"
                                : "Can't open " + cfg + ": " + c.text + "!\n");
      EXPECT_EQ(r.exit_code, c.waited ? 0 : 1);
      if (!c.waited) {
        EXPECT_EQ(dir.config(), bytes);
      }
    }
  }
}

TEST(ConfigLoadCommand, TenAttemptsToOpen) {
  SKIP_ON_WINDOWS("the preloaded fault shim");
  CommandDir dir;
  dir.write_config(fixture::build(small_config()));
  const std::string cfg = std::filesystem::canonical(dir.path()).string() + "/fastecho.cfg";
  const std::string waiting = "Can't open " + cfg + ": Device or resource busy (another copy running?), waiting...\n";
  RunOptions options;
  options.fault = "open:fastecho.cfg:EBUSY:times=9";
  RunResult ninth = dir.run({"check", "node", "2:5020/1"}, options);
  EXPECT_EQ(ninth.err, waiting);
  EXPECT_EQ(ninth.exit_code, 0);
  options.fault = "open:fastecho.cfg:EBUSY:times=10";
  RunResult tenth = dir.run({"check", "node", "2:5020/1"}, options);
  EXPECT_EQ(tenth.out, "");
  EXPECT_EQ(tenth.err, waiting + "Can't open " + cfg + ", exiting\n");
  EXPECT_EQ(tenth.exit_code, 1);
}

TEST(ConfigLoadCommand, ReadErrorIsReported) {
  SKIP_ON_WINDOWS("the preloaded fault shim");
  CommandDir dir;
  dir.write_config(fixture::build(small_config()));
  RunOptions options;
  options.fault = "read:fastecho.cfg:EIO";
  RunResult r = dir.run({"check", "node", "2:5020/1"}, options);
  const std::string cfg = std::filesystem::canonical(dir.path()).string() + "/fastecho.cfg";
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Can't read " + cfg + ": Input/output error!\n");
  EXPECT_EQ(r.exit_code, 1);
}

// FastEcho and this tool replace the file by renaming a new one onto it. A file
// replaced between the first read and the moment the semaphore is ours must be
// the one that is changed, even when the semaphore came without a wait.
TEST(ConfigLoadCommand, FileReplacedBeforeTheSemaphoreIsReadAgain) {
  SKIP_ON_WINDOWS("the preloaded fault shim");
  CommandDir dir;
  dir.make_dir("sem");
  fixture::Config before = small_config();
  before.semaphore_dir = dir.file_path("sem");
  dir.write_config(fixture::build(before));
  fixture::Config replaced = before;
  replaced.nodes[0].sysop_name = "Petya";
  dir.write_file("fastecho.tmp", fixture::build(replaced));

  // The semaphore file's creation is held back; meanwhile the file is replaced.
  RunOptions options;
  options.fault = "link:FEBUSY.0:PASS:delay=600";
  std::thread other_program([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::filesystem::rename(dir.file_path("fastecho.tmp"), dir.file_path("fastecho.cfg"));
  });
  RunResult r = dir.run({"disable", "2:5020/1"}, options);
  other_program.join();

  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
  replaced.nodes[0].flags = 1;
  EXPECT_EQ(dir.config(), fixture::build(replaced));
}

// The small build reads records from the file as a command walks its tables,
// and the save reads the old file's bytes for the new one. A read that fails
// on the way (a failing disk) ends the run as a failed load does: the lines
// printed before it, the failed read of fastecho.cfg with the system's own
// error, exit 1, and nothing saved or left behind. The fault strikes from
// every read on in turn, so that some runs fail at the load, others in the
// middle of a walk and others in the save.
TEST(ConfigLoadCommand, ReadFailingInTheMiddleOfAWalkEndsTheRun) {
  SKIP_ON_WINDOWS("the preloaded fault shim");
  // Forty nodes of 2143 bytes: the node table is read in several stretches.
  fixture::Config config = small_config();
  config.max_areas = 16384;
  config.node_record_size = 95 + 2048;
  config.nodes.resize(1);
  for (uint16_t i = 2; i <= 40; ++i) {
    fixture::Node node = config.nodes.front();
    node.address.node = i;
    config.nodes.push_back(node);
  }
  struct Case {
    std::vector<std::string> command;
    std::string error;
    std::string text;
  } const cases[] = {
      {{"check", "node", "all"}, "EIO", "Input/output error"},
      {{"disable", "2:5020/40"}, "EIO", "Input/output error"},
      {{"disable", "2:5020/40"}, "ENOTDIR", "Not a directory"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string>& command = c.command;
    SCOPED_TRACE(command.front() + " " + c.error);
    CommandDir whole_dir;
    whole_dir.make_dir("sem");
    config.semaphore_dir = whole_dir.file_path("sem");
    whole_dir.write_config(fixture::build(config));
    const RunResult whole = whole_dir.run(command);
    ASSERT_EQ(whole.exit_code, 0) << whole.err;
    bool failed_after_output = false;
    for (int after = 1; after <= 40; ++after) {
      SCOPED_TRACE("reads before the fault: " + std::to_string(after));
      CommandDir dir;
      dir.make_dir("sem");
      config.semaphore_dir = dir.file_path("sem");
      const std::vector<uint8_t> bytes = fixture::build(config);
      dir.write_config(bytes);
      RunOptions options;
      options.fault = "read:fastecho.cfg:" + c.error + ":after=" + std::to_string(after);
      const RunResult r = dir.run(command, options);
      if (r.exit_code == 0) {
        EXPECT_EQ(r.out, whole.out);
        continue;
      }
      const std::string at = std::filesystem::canonical(dir.path()).string();
      EXPECT_EQ(r.err, "Can't read " + at + "/fastecho.cfg: " + c.text + "!\n");
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.out, whole.out.substr(0, r.out.size()));
      failed_after_output = failed_after_output || !r.out.empty();
      EXPECT_EQ(dir.config(), bytes);
      EXPECT_FALSE(dir.exists("fastecho.new"));
      EXPECT_FALSE(dir.exists("fastecho.bak"));
      EXPECT_TRUE(dir.list("sem").empty()) << "semaphore file left behind";
    }
    // The in-memory build reads the file once, whole, at the load.
    if (small_build() && command.front() == "check") {
      EXPECT_TRUE(failed_after_output);
    }
  }
}

// Another program cuts fastecho.cfg short once the run has taken its length,
// before the run's first read of it. Whether a report or an edit then reads
// into the part that is gone, or the save finds it gone as the new file is
// made, both builds end the run alike: the lines printed before, the file
// named as cut short, exit 2, and nothing written.
TEST(ConfigLoadCommand, FileCutShortWhileItIsReadEndsTheRun) {
  SKIP_ON_WINDOWS("the preloaded fault shim");
  // Six nodes of 2143 bytes from just past the header: a cut at 8192 leaves
  // the first node whole and takes the later ones.
  fixture::Config config = small_config();
  config.max_areas = 16384;
  config.node_record_size = 95 + 2048;
  config.nodes.resize(1);
  for (uint16_t i = 2; i <= 6; ++i) {
    fixture::Node node = config.nodes.front();
    node.address.node = i;
    config.nodes.push_back(node);
  }
  const std::vector<uint8_t> bytes = fixture::build(config);
  struct Case {
    const char* what;
    std::vector<std::string> command;
    size_t cut;  // the file's length after the cut
  } const cases[] = {
      {"a report walks into the cut", {"check", "node", "all"}, 8192},
      {"an edit looks for a node there", {"disable", "2:5020/6"}, 8192},
      {"only the save reads past the cut", {"disable", "2:5020/1"}, bytes.size() - 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandDir whole_dir, dir;
    whole_dir.write_config(bytes);
    dir.write_config(bytes);
    const RunResult whole = whole_dir.run(c.command);
    ASSERT_EQ(whole.exit_code, 0) << whole.err;
    RunOptions options;
    options.fault = "read:fastecho.cfg:PASS:cut=" + std::to_string(c.cut) + ":times=1";
    const RunResult r = dir.run(c.command, options);
    const std::string cfg = std::filesystem::canonical(dir.path()).string() + "/fastecho.cfg";
    EXPECT_EQ(r.err, "Can't read " + cfg + ": the file was cut short by another program!\n");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, whole.out.substr(0, r.out.size()));
    EXPECT_EQ(dir.config(), std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(c.cut)));
    EXPECT_FALSE(dir.exists("fastecho.new"));
    EXPECT_FALSE(dir.exists("fastecho.bak"));
  }
}

}  // namespace

// The small build keeps its blocks in buffers of 16-bit size: a block it keeps
// of 64 KiB or more is refused, not cut short; the in-memory build takes it.
TEST(ConfigLoadCommand, BlockOfSixtyFourKilobytes) {
  fixture::Config config = small_config();
  // Behind the AKA block of two entries: the block head at 4644 + 6 + 2 * 42.
  config.blocks = {fixture::aka_block(config.akas), fixture::Block{0x0006, std::vector<uint8_t>(65536, 0x11)}};
  CommandDir dir;
  dir.write_config(fixture::build(config));
  const RunResult run = dir.run({"check", "node", "2:5020/1"});
  if (small_build()) {
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Incorrect config: extension block at offset 4734 (type 6, 65536 bytes) is too large for this "
                       "build!\n");
    EXPECT_EQ(run.exit_code, 2);
  } else {
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
  }
}
