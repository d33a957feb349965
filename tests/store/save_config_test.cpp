// Saving through the real binary: "disable" on an active node is the smallest
// edit that rewrites fastecho.cfg. The failure paths are reached with the fault
// shim (tests/fault), which makes one system call of the save fail.
#include "fecfg/fixture.h"
#include "harness/command_run.h"
#include "harness/expect.h"
#include "harness/host_calls.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

constexpr size_t HEADER = 4644;
constexpr size_t NODE_FLAGS = 20;  // offset of node_flags in a node record
constexpr uint8_t PASSIVE = 0x01;

const std::vector<uint8_t> STALE_BACKUP = {'o', 'l', 'd', 'e', 'r', ' ', 'b', 'a', 'c', 'k', 'u', 'p'};
const std::vector<uint8_t> LEFTOVER_NEW = {'h', 'a', 'l', 'f', ' ', 'w', 'r', 'i', 't', 't', 'e', 'n'};

uint32_t u32_at(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint32_t>(bytes.at(offset)) | static_cast<uint32_t>(bytes.at(offset + 1)) << 8 |
         static_cast<uint32_t>(bytes.at(offset + 2)) << 16 | static_cast<uint32_t>(bytes.at(offset + 3)) << 24;
}

fixture::Config save_config_fixture(const CommandDir& dir) {
  fixture::Config config;
  config.semaphore_dir = dir.file_path("sem");
  config.akas = {{2, 5020, 0, 0}};
  config.packers = {"ZIP"};
  fixture::Node first;
  first.address = {2, 5020, 1, 0};
  first.sysop_name = "Vasya";
  first.areas = {0, 1};
  first.flags = 0x02;  // added by the tool; must survive
  fixture::Node second;
  second.address = {2, 5020, 2, 0};
  second.sysop_name = "Petya";
  second.areas = {1};
  config.nodes = {first, second};
  fixture::Area one;
  one.name = "SU.GENERAL";
  one.number = 0;
  fixture::Area two;
  two.name = "RU.SYSOP";
  two.number = 1;
  config.areas = {one, two};
  return config;
}

// A directory with the tool, a configuration whose node 2:5020/1 is active and
// an empty semaphore directory; `expected` is what a disable of that node saves:
// the old bytes with the passive bit set in the first node record.
struct SaveDir {
  CommandDir dir;
  fixture::Config config;
  std::vector<uint8_t> old_bytes;
  std::vector<uint8_t> expected;
  std::string base, cfg, bak, fresh, prv;  // the paths as the tool names them
  std::string name;                        // the directory's own name

  SaveDir() : config(save_config_fixture(dir)) {
    old_bytes = fixture::build(config);
    dir.write_config(old_bytes);
    dir.make_dir("sem");
    expected = old_bytes;
    expected.at(HEADER + u32_at(old_bytes, 4640) + NODE_FLAGS) |= PASSIVE;
    // The tool finds its directory through its own executable's path, which
    // has no symbolic links left in it.
    base = std::filesystem::canonical(dir.path()).string();
    cfg = base + "/fastecho.cfg";
    bak = base + "/fastecho.bak";
    fresh = base + "/fastecho.new";
    prv = base + "/fastecho.prv";
    name = std::filesystem::path(base).filename().string();
  }

  RunResult disable(const std::string& fault = "") const {
    RunOptions options;
    options.fault = fault;
    return dir.run({"disable", "2:5020/1"}, options);
  }

  // Replaces {cfg}, {bak}, {new}, {prv} and {dir} by the paths, {name} by the
  // directory's name (a fault on the directory's own sync).
  std::string text(std::string templ) const {
    const std::pair<const char*, const std::string*> names[] = {
        {"{cfg}", &cfg}, {"{bak}", &bak}, {"{new}", &fresh}, {"{prv}", &prv}, {"{dir}", &base}, {"{name}", &name}};
    for (const auto& [key, value] : names) {
      for (size_t at; (at = templ.find(key)) != std::string::npos;) templ.replace(at, std::string(key).size(), *value);
    }
    return templ;
  }
};

unsigned mode_of(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

// The inode behind a name: tells the old file from a new one with equal bytes.
ino_t inode_of(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return 0;
  return status.st_ino;
}

void expect_no_leftovers(const SaveDir& s) {
  EXPECT_FALSE(s.dir.exists("fastecho.new")) << "fastecho.new left behind";
  EXPECT_FALSE(s.dir.exists("fastecho.prv")) << "fastecho.prv left behind";
  EXPECT_TRUE(s.dir.list("sem").empty()) << "semaphore file left behind";
}

void expect_saved(const SaveDir& s, const RunResult& run, const std::string& err = "") {
  EXPECT_EQ(run.out, "") << "standard output";
  EXPECT_EQ(run.err, err) << "standard error";
  EXPECT_EQ(run.exit_code, 0) << "exit code";
  EXPECT_TRUE(expect::bytes_equal(s.expected, s.dir.config())) << "fastecho.cfg";
  ASSERT_TRUE(s.dir.exists("fastecho.bak"));
  EXPECT_TRUE(expect::bytes_equal(s.old_bytes, s.dir.read_file("fastecho.bak"))) << "fastecho.bak";
  expect_no_leftovers(s);
}

TEST(SaveConfig, ExpectedBytesAreTheFixturesOwnModel) {
  // The byte patch used as the model agrees with a fixture built with the flag.
  SaveDir s;
  fixture::Config changed = s.config;
  changed.nodes[0].flags |= PASSIVE;
  EXPECT_TRUE(expect::bytes_equal(fixture::build(changed), s.expected));
}

TEST(SaveConfig, WritesTheImageAndKeepsThePreviousFileAsBackup) {
  struct Case {
    const char* name;
    bool stale_backup;  // an older fastecho.bak is there before the run
    bool leftover_new;  // and a fastecho.new from an interrupted run
  };
  const Case cases[] = {
      {"first save", false, false},
      {"older backup replaced", true, false},
      {"leftover fastecho.new replaced", false, true},
      {"both", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveDir s;
    if (c.stale_backup) s.dir.write_file("fastecho.bak", STALE_BACKUP);
    if (c.leftover_new) s.dir.write_file("fastecho.new", LEFTOVER_NEW);
    expect_saved(s, s.disable());
    EXPECT_EQ(s.dir.list(), (std::vector<std::string>{"fastecho.bak", "fastecho.cfg", "sem", "tarvik"}));
  }
}

TEST(SaveConfig, SavesWithoutHardLinksByRenaming) {
  // FAT and some network shares refuse link(); the old file is then renamed.
  SKIP_ON_WINDOWS("the preloaded fault shim");
  SaveDir s;
  s.dir.write_file("fastecho.bak", STALE_BACKUP);
  expect_saved(s, s.disable("link:fastecho.prv:EPERM"));
}

TEST(SaveConfig, OlderBackupIsReplacedInOneRename) {
  // The older fastecho.bak is never deleted first: an old backup that cannot
  // be deleted is simply renamed over, and a leftover staged backup goes.
  SKIP_ON_WINDOWS("the preloaded fault shim");
  for (const char* fault : {"unlink:fastecho.bak:EBUSY", "link:fastecho.prv:EPERM,unlink:fastecho.bak:EBUSY"}) {
    SCOPED_TRACE(fault);
    SaveDir s;
    s.dir.write_file("fastecho.bak", STALE_BACKUP);
    s.dir.write_file("fastecho.prv", LEFTOVER_NEW);
    expect_saved(s, s.disable(fault));
  }
}

TEST(SaveConfig, NewFileKeepsThePermissionsOfTheOldOne) {
  SKIP_ON_WINDOWS("file modes");
  for (mode_t mode : std::initializer_list<mode_t>{0640, 0604, 0660, 0600}) {
    SCOPED_TRACE(mode);
    SaveDir s;
    ASSERT_EQ(::chmod(s.cfg.c_str(), mode), 0);
    expect_saved(s, s.disable());
    EXPECT_EQ(mode_of(s.cfg), mode);
  }
}

TEST(SaveConfig, NewFileKeepsTheOwnerAndGroupOfTheOldOne) {
  // Only the superuser may give a file away (CI runs as root); a sysop's own
  // run keeps his own name on the file, which is no failure.
  SKIP_ON_WINDOWS("file owners");
  SaveDir s;
  if (!set_file_owner(s.cfg, 4321, 8765)) GTEST_SKIP() << "needs root to give the old file another owner";
  ASSERT_EQ(::chmod(s.cfg.c_str(), 0640), 0);
  expect_saved(s, s.disable());
  long owner = -1, group = -1;
  ASSERT_TRUE(file_owner(s.cfg, owner, group));
  EXPECT_EQ(owner, 4321);
  EXPECT_EQ(group, 8765);
  EXPECT_EQ(mode_of(s.cfg), 0640u);
}

TEST(SaveConfig, WaitsWhileTheFileIsLockedAndThenSaves) {
  // Ten attempts in all: a lock that lasts nine of them is waited out.
  SKIP_ON_WINDOWS("the preloaded fault shim");
  const char* faults[] = {
      "rename:fastecho.new:EACCES:times=9",
      "rename:fastecho.new:EBUSY:times=1",
      "link:fastecho.prv:EPERM,rename:fastecho.prv:EAGAIN:times=9",
  };
  for (const char* fault : faults) {
    SCOPED_TRACE(fault);
    SaveDir s;
    expect_saved(s, s.disable(fault), "Config locked, waiting...\n");
  }
}

TEST(SaveConfig, FailureLeavesTheOldConfiguration) {
  SKIP_ON_WINDOWS("the preloaded fault shim");
  struct Case {
    const char* name;
    const char* fault;
    const char* err;  // with {cfg}, {bak}, {new} for the paths
  };
  const Case cases[] = {
      {"create", "open:fastecho.new:EACCES", "Can't create {new}: Permission denied!\n"},
      {"disk full midway", "write:fastecho.new:ENOSPC:limit=1000",
       "Can't write to {new}: No space left on device!\n"},
      {"disk full at once", "write:fastecho.new:ENOSPC", "Can't write to {new}: No space left on device!\n"},
      {"fsync", "fsync:fastecho.new:EIO", "Can't write to {new}: Input/output error!\n"},
      {"close", "close:fastecho.new:EIO", "Can't write to {new}: Input/output error!\n"},
      {"backup link", "link:fastecho.prv:EIO", "Can't rename {cfg} to .bak: Input/output error!\n"},
      {"no hard links, backup rename", "link:fastecho.prv:EPERM,rename:fastecho.prv:EROFS",
       "Can't rename {cfg} to .bak: Read-only file system!\n"},
      // Each failure is reported once, after the waiting line.
      {"no hard links, old file stays locked", "link:fastecho.prv:EPERM,rename:fastecho.prv:EACCES",
       "Config locked, waiting...\n"
       "Can't rename {cfg} to .bak: Permission denied!\n"},
      // The previous backup stays until the new one exists.
      {"final rename", "rename:fastecho.new:EIO", "Can't rename {new} to .cfg: Input/output error!\n"},
      {"final rename stays locked", "rename:fastecho.new:EACCES",
       "Config locked, waiting...\n"
       "Can't rename {new} to .cfg: Permission denied!\n"},
      {"final rename locked for exactly ten attempts", "rename:fastecho.new:EBUSY:times=10",
       "Config locked, waiting...\n"
       "Can't rename {new} to .cfg: Device or resource busy!\n"},
      // The old file was moved aside and is moved back.
      {"no hard links, final rename", "link:fastecho.prv:EPERM,rename:fastecho.new:EIO",
       "Can't rename {new} to .cfg: Input/output error!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveDir s;
    s.dir.write_file("fastecho.bak", STALE_BACKUP);
    const ino_t old_inode = inode_of(s.cfg);
    const RunResult run = s.disable(c.fault);
    EXPECT_EQ(run.out, "") << "standard output";
    EXPECT_EQ(run.err, s.text(c.err)) << "standard error";
    EXPECT_EQ(run.exit_code, failed_save_exit_code()) << "exit code";
    EXPECT_TRUE(expect::bytes_equal(s.old_bytes, s.dir.config())) << "fastecho.cfg";
    EXPECT_EQ(inode_of(s.cfg), old_inode) << "fastecho.cfg is not the old file";
    expect_no_leftovers(s);
    // A failed save never costs the older backup.
    EXPECT_EQ(s.dir.read_file("fastecho.bak"), STALE_BACKUP);
  }
}

TEST(SaveConfig, FileLargerThanTheFileSizeLimit) {
  // The kernel would end the run at the write; the write fails instead and the
  // save cleans up like on a full disk.
  SKIP_ON_WINDOWS("file-size limits");
  SaveDir s;
  s.dir.write_file("fastecho.bak", STALE_BACKUP);
  RunOptions options;
  options.file_size_limit = 1000;
  const RunResult run = s.dir.run({"disable", "2:5020/1"}, options);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, s.text("Can't write to {new}: File too large!\n"));
  EXPECT_EQ(run.exit_code, failed_save_exit_code());
  EXPECT_TRUE(expect::bytes_equal(s.old_bytes, s.dir.config()));
  EXPECT_EQ(s.dir.read_file("fastecho.bak"), STALE_BACKUP);
  expect_no_leftovers(s);
}

TEST(SaveConfig, FailedRollbackNamesTheFileWithThePreviousConfiguration) {
  // No hard links: the old file was moved to fastecho.prv; the new one cannot
  // take its place, and the old one cannot go back either.
  SKIP_ON_WINDOWS("the preloaded fault shim");
  SaveDir s;
  s.dir.write_file("fastecho.bak", STALE_BACKUP);
  const RunResult run = s.disable("link:fastecho.prv:EPERM,rename:fastecho.new:EIO,rename:fastecho.prv:EROFS:after=1");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, s.text("Can't rename {new} to .cfg: Input/output error!\n"
                            "Can't put the previous configuration back from {prv} to {cfg}: Read-only file system!\n"
                            "The previous configuration is in {prv}\n"));
  EXPECT_EQ(run.exit_code, failed_save_exit_code());
  EXPECT_FALSE(s.dir.exists("fastecho.cfg"));
  EXPECT_TRUE(expect::bytes_equal(s.old_bytes, s.dir.read_file("fastecho.prv")));
  EXPECT_EQ(s.dir.read_file("fastecho.bak"), STALE_BACKUP);
  EXPECT_FALSE(s.dir.exists("fastecho.new"));
  EXPECT_TRUE(s.dir.list("sem").empty());
}

TEST(SaveConfig, CleanupFailuresAfterTheSaveAreReportedWithTheCommandsCode) {
  // The new configuration is in place; what fails afterwards is named on
  // standard error, and the run still reports the change it made.
  SKIP_ON_WINDOWS("the preloaded fault shim");
  struct Case {
    std::string name;
    std::string fault;
    std::string err;
  };
  const Case cases[] = {
      {"semaphore not removable", "unlink:FEBUSY.0:EACCES",
       "Can't remove semaphore {dir}/sem/FEBUSY.0, it blocks FastEcho: Permission denied!\n"},
      {"directory sync", "fsync:{name}:EIO", "Can't sync directory {dir}: Input/output error!\n"},
      {"older backup not replaceable", "rename:fastecho.bak:EPERM",
       "Can't replace the backup {bak}: Operation not permitted!\nThe previous configuration is in {prv}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveDir s;
    s.dir.write_file("fastecho.bak", STALE_BACKUP);
    const RunResult run = s.disable(s.text(c.fault));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, s.text(c.err));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(expect::bytes_equal(s.expected, s.dir.config()));
    if (c.name == "older backup not replaceable") {
      EXPECT_EQ(s.dir.read_file("fastecho.bak"), STALE_BACKUP);
      EXPECT_TRUE(expect::bytes_equal(s.old_bytes, s.dir.read_file("fastecho.prv")));
    } else {
      EXPECT_TRUE(expect::bytes_equal(s.old_bytes, s.dir.read_file("fastecho.bak")));
    }
    EXPECT_EQ(s.dir.list("sem").size(), c.name == "semaphore not removable" ? 1u : 0u);
  }
}

TEST(SaveConfig, BackupThatIsADirectoryIsReportedAtOnce) {
  // No file is ever renamed onto a directory, and the refusal is no other
  // program's hold on the file (Windows answers "access denied" to it): it is
  // reported at once, not waited for, and the save is made. The next save
  // finds the old file still staged as fastecho.prv and goes the same way.
  SaveDir s;
  s.dir.make_dir("fastecho.bak");
  const std::string err = "Can't replace the backup " + host_form(s.bak) +
                          ": Is a directory!\nThe previous configuration is in " + host_form(s.prv) + "\n";
  const RunResult first = s.disable();
  EXPECT_EQ(first.out, "");
  EXPECT_EQ(first.err, err);
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_TRUE(expect::bytes_equal(s.expected, s.dir.config())) << "fastecho.cfg";
  EXPECT_TRUE(expect::bytes_equal(s.old_bytes, s.dir.read_file("fastecho.prv"))) << "fastecho.prv";
  const RunResult second = s.dir.run({"enable", "2:5020/1"});
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, err);
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_TRUE(expect::bytes_equal(s.old_bytes, s.dir.config())) << "fastecho.cfg";
  EXPECT_TRUE(expect::bytes_equal(s.expected, s.dir.read_file("fastecho.prv"))) << "fastecho.prv";
  EXPECT_TRUE(std::filesystem::is_directory(s.dir.path() + "/fastecho.bak"));
  EXPECT_FALSE(s.dir.exists("fastecho.new"));
}

TEST(SaveConfig, SaveKilledBetweenItsRenamesIsFinishedByTheNext) {
  // Killed (kill -9, a power cut) once the new file is fastecho.cfg and before
  // the old one, still fastecho.prv, became fastecho.bak. The next save makes
  // it the backup first: one that then fails still leaves the configuration
  // before the killed save's change as fastecho.bak.
  SKIP_ON_WINDOWS("the preloaded fault shim");
  for (const char* fault :
       {"rename:fastecho.prv:PASS:kill", "link:fastecho.prv:EPERM,rename:fastecho.prv:PASS:kill:after=1"}) {
    SCOPED_TRACE(fault);
    SaveDir s;
    s.dir.write_file("fastecho.bak", STALE_BACKUP);
    ASSERT_EQ(s.disable(fault).exit_code, 137);
    ASSERT_TRUE(s.dir.exists("fastecho.prv"));
    // The semaphore file the killed run left is taken for left over with a
    // line of its own; that is not what this test looks at.
    std::filesystem::remove(s.base + "/sem/FEBUSY.0");
    RunOptions options;
    options.fault = "write:fastecho.new:ENOSPC";
    const RunResult next = s.dir.run({"subscribe", "2:5020/2", "SU.GENERAL"}, options);
    EXPECT_EQ(next.out, "2:5020/2 subscribed to SU.GENERAL\n");
    EXPECT_EQ(next.err, s.text("Can't write to {new}: No space left on device!\n"));
    EXPECT_EQ(next.exit_code, failed_save_exit_code());
    EXPECT_TRUE(expect::bytes_equal(s.expected, s.dir.config())) << "fastecho.cfg";
    EXPECT_TRUE(expect::bytes_equal(s.old_bytes, s.dir.read_file("fastecho.bak"))) << "fastecho.bak";
    expect_no_leftovers(s);
  }
}

TEST(SaveConfig, SymbolicLinkNamedFastechoCfgEditsTheFileItNames) {
  // The link stays a link; the real file is edited, with fastecho.new and
  // fastecho.bak beside it. Relative and absolute links alike.
  SKIP_ON_WINDOWS("symbolic links");
  for (bool relative : {true, false}) {
    SCOPED_TRACE(relative ? "relative link" : "absolute link");
    SaveDir s;
    s.dir.make_dir("real");
    std::filesystem::rename(s.cfg, s.base + "/real/fastecho.cfg");
    std::filesystem::create_symlink(relative ? "real/fastecho.cfg" : s.base + "/real/fastecho.cfg", s.cfg);
    const RunResult run = s.disable();
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(s.cfg));
    EXPECT_TRUE(expect::bytes_equal(s.expected, s.dir.read_file("real/fastecho.cfg")));
    EXPECT_TRUE(expect::bytes_equal(s.old_bytes, s.dir.read_file("real/fastecho.bak")));
    EXPECT_EQ(s.dir.list("real"), (std::vector<std::string>{"fastecho.bak", "fastecho.cfg"}));
    EXPECT_EQ(s.dir.list(), (std::vector<std::string>{"fastecho.cfg", "real", "sem", "tarvik"}));
  }
}

TEST(SaveConfig, BreakWhileWritingLeavesTheOldConfiguration) {
  // The flush of fastecho.new takes long enough for the break to land in it.
  SKIP_ON_WINDOWS("the preloaded fault shim, breaks sent as signals");
  SaveDir s;
  s.dir.write_file("fastecho.bak", STALE_BACKUP);
  RunOptions options;
  options.fault = "fsync:fastecho.new:PASS:delay=3000";
  options.signal = SIGINT;
  options.signal_after_ms = 400;
  const RunResult run = s.dir.run({"disable", "2:5020/1"}, options);
  EXPECT_EQ(run.out, "\nProgram terminated\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 4);
  EXPECT_TRUE(expect::bytes_equal(s.old_bytes, s.dir.config()));
  EXPECT_EQ(s.dir.read_file("fastecho.bak"), STALE_BACKUP);
  expect_no_leftovers(s);
}

TEST(SaveConfig, BreakOnceTheNewFileIsInPlaceDoesNotFailTheRun) {
  // A break between moving the old file aside and renaming the new one would
  // leave no fastecho.cfg at all; one that comes after the new file is in place
  // (in the rename, the directory sync or the release of the semaphore) must
  // not report exit 4 for a change that was made: a robot would make it twice.
  SKIP_ON_WINDOWS("the preloaded fault shim, breaks sent as signals");
  struct Case {
    const char* fault;
    int signal;
  } const cases[] = {
      {"rename:fastecho.new:PASS:delay=1200", SIGTERM},
      {"link:fastecho.prv:EPERM,rename:fastecho.new:PASS:delay=1200", SIGINT},
      {"fsync:{name}:PASS:delay=1200", SIGHUP},
      {"unlink:FEBUSY.0:PASS:delay=1200", SIGQUIT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    SaveDir s;
    RunOptions options;
    options.fault = s.text(c.fault);
    options.signal = c.signal;
    options.signal_after_ms = 400;
    const RunResult run = s.dir.run({"disable", "2:5020/1"}, options);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(expect::bytes_equal(s.expected, s.dir.config()));
    EXPECT_TRUE(expect::bytes_equal(s.old_bytes, s.dir.read_file("fastecho.bak")));
    expect_no_leftovers(s);
  }
}

TEST(SaveConfig, LinesPrintedBeforeABreakInTheSaveAreKept) {
  // The command's own lines are out before the save starts: a break that lands
  // in the flush and leaves the old file must not swallow them; one that comes
  // once the new file is in place does not end the run.
  SKIP_ON_WINDOWS("the preloaded fault shim, breaks sent as signals");
  struct Case {
    const char* fault;
    std::string out;
    int exit_code;
  } const cases[] = {
      {"rename:fastecho.new:PASS:delay=1200", "2:5020/2 subscribed to SU.GENERAL\n", 0},
      {"fsync:fastecho.new:PASS:delay=1200", "2:5020/2 subscribed to SU.GENERAL\n\nProgram terminated\n", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    SaveDir s;
    RunOptions options;
    options.fault = c.fault;
    options.signal = SIGINT;
    options.signal_after_ms = 400;
    const RunResult run = s.dir.run({"subscribe", "2:5020/2", "SU.GENERAL"}, options);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, c.exit_code);
    expect_no_leftovers(s);
  }
}

TEST(SaveConfig, OutputToAPipeNobodyReadsDoesNotEndTheRun) {
  // The lines of the command cannot be delivered; that must not kill the run
  // while it holds FastEcho's semaphore or is halfway through the save.
  SaveDir s;
  RunOptions options;
  options.stdout_unread = true;
  const RunResult run = s.dir.run({"subscribe", "2:5020/2", "SU.GENERAL"}, options);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
  std::vector<uint8_t> expected = s.old_bytes;
  const size_t second_node = HEADER + u32_at(s.old_bytes, 4640) + (size_t{s.old_bytes.at(4638)} | size_t{s.old_bytes.at(4639)} << 8);
  expected.at(second_node + 95) |= 0x80;  // area number 0: the first bit of the area bits
  EXPECT_TRUE(expect::bytes_equal(expected, s.dir.config())) << "fastecho.cfg";
  EXPECT_TRUE(expect::bytes_equal(s.old_bytes, s.dir.read_file("fastecho.bak"))) << "fastecho.bak";
  expect_no_leftovers(s);
}

}  // namespace
