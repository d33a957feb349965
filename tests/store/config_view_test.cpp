// The in-memory store reads fastecho.cfg through a private view of the file.
// Where the host cannot map the file it reads it instead, with the same
// results; a file that another program cuts short while it is mapped ends the
// run with exit 2 and nothing written. The faults come from the shim
// (tests/fault): a failing mmap, or a file cut to a length once it is mapped.
#include "fecfg/fixture.h"
#include "harness/command_run.h"
#include "harness/expect.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Six nodes of 2143 bytes (16384 area bits) and ten areas: the node table
// runs from just past the header over several pages, so a cut at a page
// boundary leaves the first node whole and takes the later ones.
fixture::Config view_config(const std::string& semaphore_dir) {
  fixture::Config config;
  config.semaphore_dir = semaphore_dir;
  config.max_areas = 16384;
  config.node_record_size = 95 + 2048;
  config.akas = {{2, 5020, 100, 0}};
  config.packers = {"ZIP"};
  for (uint16_t i = 1; i <= 6; ++i) {
    fixture::Node node;
    node.address = {2, 5020, i, 0};
    node.sysop_name = "Sysop " + std::to_string(i);
    node.areas = {0, static_cast<uint16_t>(i % 10), 9};
    config.nodes.push_back(node);
  }
  for (uint16_t i = 0; i < 10; ++i) {
    fixture::Area area;
    area.name = "AREA." + std::to_string(i);
    area.number = i;
    config.areas.push_back(area);
  }
  return config;
}

struct ViewDir {
  CommandDir dir;
  std::vector<uint8_t> bytes;
  std::string cfg;

  explicit ViewDir(bool semaphore = false) {
    if (semaphore) dir.make_dir("sem");
    bytes = fixture::build(view_config(semaphore ? dir.file_path("sem") : ""));
    dir.write_config(bytes);
    cfg = std::filesystem::canonical(dir.path()).string() + "/fastecho.cfg";
  }

  RunResult run(const std::vector<std::string>& args, const std::string& fault = "") const {
    RunOptions options;
    options.fault = fault;
    return dir.run(args, options);
  }
};

// A file system that cannot map files (or a host without mappings) gets the
// file read into memory: reports, edits in place, a record added and records
// removed come out as they do from the view.
TEST(ConfigView, FileReadWhereItCannotBeMapped) {
  const std::vector<std::vector<std::string>> commands = {
      {"check", "node", "all"},
      {"list", "areas", "*"},
      {"subscribe", "2:5020/3", "*"},
      {"addnode", "2:5020/7", "Joe", "pw", "", "", "1"},
      {"addarea", "NEW", "d", "a", "echomail", "passthru"},
      {"rmnode", "2:5020/2"},
      {"rmarea", "AREA.4"},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command.front() + " " + command[1]);
    ViewDir mapped, read;
    const RunResult expected = mapped.run(command);
    ASSERT_EQ(expected.err, "");
    const RunResult r = read.run(command, "mmap:fastecho.cfg:ENODEV");
    EXPECT_EQ(r.out, expected.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, expected.exit_code);
    EXPECT_TRUE(expect::bytes_equal(mapped.dir.config(), read.dir.config()));
  }
}

// Another program truncates fastecho.cfg while the tool has it mapped: the
// pages past the new end are gone. Whether the command touches them (a fault
// in the middle of the walk) or not (the save finds the file shorter than it
// was), the run ends with the same message and exit 2, and no file is written.
TEST(ConfigView, FileCutShortWhileMappedEndsTheRun) {
  if (small_build()) GTEST_SKIP() << "the small build reads the file without mapping it";
  struct Case {
    const char* what;
    std::vector<std::string> command;
    bool semaphore;
    long cut;  // the file's length after the cut; negative: bytes cut off its end
  } cases[] = {
      {"a report walks into the lost pages", {"check", "node", "all"}, false, 8192},
      {"an edit looks for a node there", {"disable", "2:5020/6"}, false, 8192},
      {"the same, with FastEcho's semaphore held", {"disable", "2:5020/6"}, true, 8192},
      {"an edit that never reads past the cut", {"disable", "2:5020/1"}, false, -100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViewDir full(c.semaphore), cut(c.semaphore);
    const long length = c.cut >= 0 ? c.cut : static_cast<long>(cut.bytes.size()) + c.cut;
    // The editing run maps the file again once the semaphore is held; that
    // view is the one cut.
    const std::string fault = "mmap:fastecho.cfg:PASS:cut=" + std::to_string(length) + (c.semaphore ? ":after=1" : "");
    const RunResult whole = full.run(c.command);
    const RunResult r = cut.run(c.command, fault);
    EXPECT_EQ(r.err, "Can't read " + cut.cfg + ": the file was cut short by another program!\n");
    EXPECT_EQ(r.exit_code, 2);
    // What the command printed before the fault is shown, and nothing else.
    EXPECT_EQ(r.out, whole.out.substr(0, r.out.size()));
    const std::vector<uint8_t> left(cut.bytes.begin(), cut.bytes.begin() + length);
    EXPECT_TRUE(expect::bytes_equal(left, cut.dir.config())) << "fastecho.cfg is as the other program left it";
    EXPECT_FALSE(cut.dir.exists("fastecho.new"));
    EXPECT_FALSE(cut.dir.exists("fastecho.bak"));
    if (c.semaphore) {
      EXPECT_TRUE(cut.dir.list("sem").empty()) << "semaphore file left behind";
    }
  }
}

}  // namespace
