// Loading fastecho.cfg: every refusal with its message and exit code, the walk
// over the extension blocks, and the second read once the busy semaphore is held.
#include "fecfg/fixture.h"
#include "harness/command_run.h"
#include "store/busy_semaphore.h"
#include "store/image/config_image.h"
#include "store/config_path.h"
#include "store/config_store.h"
#include "store/store_test_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace storetest;

// Each test builds a fixture::Config, turns it into bytes, spoils those bytes where the case asks
// for it, and then compares the return code and the exact error text. Damage is tested in process
// through StoreTest, and what needs a failing or slow system call goes through the real binary in
// a CommandDir with a fault option. Between the two stand the ConfigReload tests, where a second
// thread plays the program that holds the semaphore, changes the file and lets go. That thread is
// joined before the results are checked.
constexpr uint16_t AKA_TYPE = 7;
constexpr uint16_t PACKER_TYPE = 0x100A;
constexpr uint16_t GROUP_TYPE = 6;
constexpr size_t AKA_ENTRY = 42;

// The two nodes are equal on purpose to the last byte, so a command for 2:5020/1 has two matches.
// The AKA block holds 2 * 42 = 84 bytes, and the offsets worked out further down depend on that.
fixture::Config small_config() {
  fixture::Config config;
  config.akas = {{2, 5020, 100, 0}, {2, 5020, 101, 0}};
  config.packers = {"ZIP", "ARJ"};
  fixture::Node node;
  node.address = {2, 5020, 1, 0};
  node.sysop_name = "Vasya";
  config.nodes = {node, node};
  fixture::Area area;
  area.name = "SU.GENERAL";
  config.areas = {area, area, area};
  return config;
}

// A configuration with nothing but an extension area of these blocks.
fixture::Config blocks_only(std::vector<fixture::Block> blocks) {
  // With no nodes and no areas the extension area is also the end of the file, so a case can
  // append bytes to the area by appending to the file and raising the size field by as much.
  fixture::Config config;
  config.blocks = std::move(blocks);
  return config;
}

// The content is mere filler, because the cases that use such a block turn on its type and its
// length alone.
fixture::Block raw_block(uint16_t type, size_t size, uint8_t fill = 0x5A) {
  return fixture::Block{type, std::vector<uint8_t>(size, fill)};
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains the pattern is not
  // replaced again. The pattern must not be empty: it would match at every step and the loop would
  // not end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

struct FailureCase {
  const char* name;
  // Called when the case runs, not when the table is made. The lambdas hold references to locals
  // of the test, so the table must not outlive that test body.
  std::function<std::vector<uint8_t>()> bytes;
  std::string err;  // "%P" stands for config_path
  // What open_capturing must return: 2 for a file that was read but whose content is refused. A
  // file that can't be opened gives 1 in the tests below.
  int code;
};

class ConfigLoad : public StoreTest {};

TEST_F(ConfigLoad, RefusesDamagedFiles) {
  const std::vector<uint8_t> good = fixture::build(small_config());
  const std::string good_length = std::to_string(good.size());
  // A block starts with a head of six bytes, the type in two and the data size in four, so the
  // data of the first block begins at 4644 + 6 = 4650.
  const size_t aka_data = HEADER + 6;
  // Two AKA entries lie between, which puts this head at 4650 + 84 = 4734. It holds only while the
  // fixture writes the AKA block first.
  const size_t packer_head = aka_data + 2 * AKA_ENTRY;

  const std::vector<FailureCase> cases = {
      {"4643 bytes", [&] { return std::vector<uint8_t>(good.begin(), good.begin() + 4643); }, "Incorrect config!\n",
       2},
      {"header only, all sizes 0: no AKA block",
       [&] {
         // Once the extension size and both counts are zero, 4644 bytes is exactly the expected
         // length. The length test passes and the refusal comes from the missing AKA block.
         std::vector<uint8_t> b(good.begin(), good.begin() + HEADER);
         put32(b, H_EXTENSION_SIZE, 0);
         put16(b, H_NODE_COUNT, 0);
         put16(b, H_AREA_COUNT, 0);
         return b;
       },
       "Incorrect config!\n", 2},
      {"revision 5, tested before the length",
       [&] {
         std::vector<uint8_t> b = good;
         put16(b, H_REVISION, 5);
         // The extra byte spoils the length too, so the message shows which of the two tests came
         // first.
         b.push_back(0);
         return b;
       },
       "Incorrect config revision!\n", 2},
      {"one byte more",
       [&] {
         std::vector<uint8_t> b = good;
         b.push_back(0x11);
         return b;
       },
       "Incorrect config length (expected " + good_length + ")!\n", 2},
      {"one byte less", [&] { return std::vector<uint8_t>(good.begin(), good.end() - 1); },
       "Incorrect config length (expected " + good_length + ")!\n", 2},
      {"one area record less", [&] { return std::vector<uint8_t>(good.begin(), good.end() - AREA); },
       "Incorrect config length (expected " + good_length + ")!\n", 2},
      {"counts that wrap around 32 bits to the true length",
       [&] {
         // 4644 + (ext + 131071) + 65535 * 65535 is the true length plus 2^32.
         std::vector<uint8_t> b = fixture::build(blocks_only({fixture::aka_block({{2, 5020, 1, 0}})}));
         // 65535 * 65535 is 4294836225, and 131071 more makes 4294967296. A sum kept in 32 bits
         // would come back to the true 4692 and accept the file; the message must name 4294971988
         // instead.
         put32(b, H_EXTENSION_SIZE, get32(b, H_EXTENSION_SIZE) + 131071);
         put16(b, H_NODE_COUNT, 65535);
         put16(b, H_NODE_RECORD_SIZE, 65535);
         return b;
       },
       "Incorrect config length (expected " + std::to_string(HEADER + 6 + AKA_ENTRY + 4294967296ull) + ")!\n", 2},
      {"node record size below the fixed part",
       [&] {
         fixture::Config c = small_config();
         // The nearest size below the limit, so that a comparison off by one is noticed.
         c.node_record_size = 94;
         return fixture::build(c);
       },
       "Incorrect config: node record size 94 is below 95!\n", 2},
      {"area record size 189",
       [&] {
         fixture::Config c = small_config();
         // An empty area table takes no bytes whatever its record size, so the length still agrees
         // and only the test of the record size itself can refuse the file.
         c.areas.clear();
         c.area_record_size = 189;
         return fixture::build(c);
       },
       "Incorrect config: area record size 189 is not 190!\n", 2},
      {"area record size 191",
       [&] {
         fixture::Config c = small_config();
         c.areas.clear();
         // Together with the case of 189 this shows that the size must match exactly: a larger
         // record is not accepted with its tail skipped, as a larger node record is.
         c.area_record_size = 191;
         return fixture::build(c);
       },
       "Incorrect config: area record size 191 is not 190!\n", 2},
      {"packer block data one byte past the extension area",
       [&] {
         std::vector<uint8_t> b = good;
         // The data size sits two bytes into the head. Raised from 148 to 149, the block ends at
         // 4734 + 6 + 149 = 4889, one past the area's end at 4888. That is still inside the file,
         // as the node table follows, so a test against the file's length would miss it.
         put32(b, packer_head + 2, get32(b, packer_head + 2) + 1);
         return b;
       },
       "Incorrect config: extension block at offset " + std::to_string(packer_head) + " (type 4106, 149 bytes)" +
           " runs past the extension area!\n",
       2},
      {"data size that would wrap the block walk",
       [&] {
         std::vector<uint8_t> b = good;
         // In 32 bits 4644 + 6 + 4294967295 comes out as 4649, which looks like a place inside the
         // area. The walk has to compare the size with the room left, or add in a wider type.
         put32(b, HEADER + 2, 0xFFFFFFFF);
         return b;
       },
       "Incorrect config: extension block at offset 4644 (type 7, 4294967295 bytes) runs past the extension area!\n",
       2},
      {"three stray bytes after the last block",
       [&] {
         std::vector<uint8_t> b = fixture::build(blocks_only({fixture::aka_block({{2, 5020, 1, 0}})}));
         b.insert(b.end(), {1, 2, 3});
         // The header must count the stray bytes, or the length test would refuse the file before
         // the walk began. The walk then stands at 4692 with three bytes left, too few for a head
         // of six.
         put32(b, H_EXTENSION_SIZE, get32(b, H_EXTENSION_SIZE) + 3);
         return b;
       },
       "Incorrect config: extension block head at offset " + std::to_string(aka_data + AKA_ENTRY) +
           " runs past the extension area!\n",
       2},
      {"no AKA block, only others",
       [&] { return fixture::build(blocks_only({fixture::packer_block({"ZIP"}), raw_block(0x1234, 10)})); },
       "Incorrect config!\n", 2},
      {"AKA block one byte short of an entry", [&] { return fixture::build(blocks_only({raw_block(AKA_TYPE, 41)})); },
       "Incorrect config: AKA block of 41 bytes holds no address!\n", 2},
      {"a good AKA block, then an empty one that replaces it",
       [&] { return fixture::build(blocks_only({fixture::aka_block({{2, 5020, 1, 0}}), raw_block(AKA_TYPE, 0)})); },
       "Incorrect config: AKA block of 0 bytes holds no address!\n", 2},
  };

  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    write_config(c.bytes());
    std::string err;
    EXPECT_EQ(open_capturing(Access::report, err), c.code);
    // The whole text is compared, so a second message or a stray line fails the case as well.
    EXPECT_EQ(err, replace_all(c.err, "%P", path()));
    // A refused file must not leave its descriptor behind; -1 means that no configuration is
    // loaded.
    EXPECT_EQ(loaded_config_fd(), -1);
  }
}

TEST_F(ConfigLoad, MissingFileEndsAtOnce) {
  // Waiting never brings a missing file back: no ten attempts.
  for (Access access : {Access::report, Access::edit}) {
    // The semaphore's directory is itself a setting in the configuration, so an editing open fails
    // here before it could know where to wait.
    std::string err;
    EXPECT_EQ(open_capturing(access, err), 1);
    EXPECT_EQ(err, "Can't open " + path() + ": No such file or directory!\n");
    EXPECT_EQ(loaded_config_fd(), -1);
  }
}

TEST_F(ConfigLoad, OtherOpenErrorEndsAtOnce) {
  // A directory under the file's name gives an error other than a missing file without the fault
  // shim, so this can be tested in process.
  std::filesystem::create_directory(path());
  std::string err;
  EXPECT_EQ(open_capturing(Access::report, err), 1);
  EXPECT_EQ(err, "Can't open " + path() + ": Is a directory!\n");
}

TEST_F(ConfigLoad, FindsTheBlocksItUses) {
  struct WalkCase {
    const char* name;
    std::vector<fixture::Block> blocks;
    // The first entry of the last AKA block in the area, wherever that block stands.
    FtnAddress main;
    const char* packer;  // packer 0, or nullptr when there is none
  };
  const fixture::Block aka1 = fixture::aka_block({{2, 5020, 1, 0}});
  const fixture::Block aka2 = fixture::aka_block({{1, 2, 3, 4}, {5, 6, 7, 8}});
  const fixture::Block zip = fixture::packer_block({"ZIP"});
  const fixture::Block groups = fixture::group_defaults_block({fixture::GroupDefault{}});
  const std::vector<WalkCase> cases = {
      {"a foreign block between the AKA and the packer block", {aka1, raw_block(0x1234, 17), zip}, {2, 5020, 1, 0},
       "ZIP"},
      {"two AKA blocks: the second counts", {aka1, zip, aka2}, {1, 2, 3, 4}, "ZIP"},
      {"no packer and no group-defaults block", {aka1}, {2, 5020, 1, 0}, nullptr},
      {"the AKA block last", {zip, groups, raw_block(0x0002, 0), aka2}, {1, 2, 3, 4}, "ZIP"},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::Config config = blocks_only(c.blocks);
    // One more than aka1 holds. The main address is entry 0, so a count beyond the block must not
    // disturb it.
    config.aka_count = 2;
    fixture::Node node;
    node.address = {2, 5020, 9, 0};
    // The node and the area behind the blocks show that the walk stops where the extension area
    // ends. The node's address differs from every AKA, so a main address read from the wrong place
    // would show.
    config.nodes = {node};
    config.areas = {fixture::Area{}};
    ASSERT_TRUE(load(fixture::build(config)));
    EXPECT_EQ(main_address(), c.main);
    std::string_view name;
    EXPECT_EQ(packer_name(0, name), c.packer != nullptr);
    if (c.packer != nullptr) {
      EXPECT_EQ(name, c.packer);
    }
    EXPECT_GE(loaded_config_fd(), 0);
    EXPECT_EQ(node_count(), 1);
    EXPECT_EQ(area_count(), 1);
  }
}

TEST_F(ConfigLoad, ReportingOpenIgnoresAForeignSemaphore) {
  fixture::Config config = small_config();
  config.semaphore_dir = file_path("sem");
  std::filesystem::create_directory(file_path("sem"));
  // The same file makes an editing open wait in the ConfigReload tests. Here the load must succeed
  // without waiting for it and without making a semaphore of its own.
  write_file(file_path("sem/febusy.1"), {});
  ASSERT_TRUE(load(fixture::build(config)));
  EXPECT_FALSE(semaphore_path_set());
  EXPECT_EQ(main_address(), (FtnAddress{2, 5020, 100, 0}));
}

// While another program holds the semaphore it rewrites the file; the image
// must be the file as that program left it, not as it was before the wait.
class ConfigReload : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Long enough a second that the other program's few milliseconds of work
    // always fall inside the wait.
    ::setenv("TARVIK_TEST_SECOND_MS", "5", 1);
    std::filesystem::create_directory(file_path("sem"));
    config_ = small_config();
    // Must be set before the file is built, since the store learns from the file where to look for
    // semaphores.
    config_.semaphore_dir = file_path("sem");
    write_config(fixture::build(config_));
    write_file(file_path("sem/febusy.1"), {});
    // 210 minutes are three and a half hours, reported as "3 hours". Half an hour of room on both
    // sides keeps the text the same however slowly the test runs.
    std::filesystem::last_write_time(file_path("sem/febusy.1"),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::minutes(210));
    busy_ = "Fastecho busy, waiting...\nWaiting for " + file_path("sem/febusy.1") + ", made 3 hours ago\n";
  }

  // Another program: replaces fastecho.cfg with `bytes`, then lets go. It acts
  // well after the run has read the file once and begun its wait (whose 1200
  // attempts last more than a second here), also on a loaded machine.
  std::thread other_program(std::vector<uint8_t> bytes) {
    // The bytes are copied into the thread, because the parameter is gone once this function
    // returns. `this` is not copied, so a test must join the thread before the fixture ends.
    return std::thread([this, bytes] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      // Written under another name and renamed, so that a reader finds either the old file or the
      // whole new one. The semaphore goes last: removed earlier, it would let the run read the
      // file before it was replaced.
      write_file(file_path("fastecho.tmp"), bytes);
      std::filesystem::rename(file_path("fastecho.tmp"), path());
      std::filesystem::remove(file_path("sem/febusy.1"));
    });
  }

  fixture::Config config_;
  std::string busy_;  // the lines of the wait for febusy.1
};

TEST_F(ConfigReload, ReadsTheFileAgainOnceTheSemaphoreIsHeld) {
  // One AKA less and one area less shift the tables as well as the values, so any part kept from
  // the first read would show in the checks below.
  fixture::Config changed = config_;
  changed.akas = {{3, 33, 333, 0}};
  changed.areas.pop_back();
  std::thread other = other_program(fixture::build(changed));
  std::string err;
  int result = open_capturing(Access::edit, err);
  // Joined before the checks, as a std::thread destroyed while still joinable ends the whole
  // program.
  other.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(err, busy_);
  EXPECT_TRUE(semaphore_held());
  EXPECT_TRUE(std::filesystem::exists(file_path("sem/FEBUSY.0")));
  EXPECT_EQ(main_address(), (FtnAddress{3, 33, 333, 0}));
  EXPECT_EQ(area_count(), 2);
  EXPECT_EQ(configured_bytes(), fixture::build(changed));

  // Letting go must do both things: delete the semaphore file, so that other programs can go on,
  // and close the configuration.
  release_config();
  EXPECT_FALSE(std::filesystem::exists(file_path("sem/FEBUSY.0")));
  EXPECT_EQ(loaded_config_fd(), -1);
}

TEST_F(ConfigReload, RefusesAFileDamagedDuringTheWait) {
  fixture::Config changed = config_;
  // The first read found a good file, so only the read after the wait can meet this revision. All
  // checks of a first load have to run again there.
  changed.revision = 5;
  std::thread other = other_program(fixture::build(changed));
  std::string err;
  int result = open_capturing(Access::edit, err);
  other.join();
  EXPECT_EQ(result, 2);
  EXPECT_EQ(err, busy_ + "Incorrect config revision!\n");
  EXPECT_FALSE(semaphore_path_set());
  // A refusal at this point comes with the semaphore already taken. Left behind, the file would
  // keep other programs waiting for a run that has ended.
  EXPECT_FALSE(std::filesystem::exists(file_path("sem/FEBUSY.0")));
  EXPECT_EQ(loaded_config_fd(), -1);
}

TEST_F(ConfigReload, FileGoneOnceTheSemaphoreIsHeld) {
  // The holder took the file away and let go: one attempt to open it again.
  std::thread other([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Removed before the semaphore, so the file is surely gone when the run goes on.
    std::filesystem::remove(path());
    std::filesystem::remove(file_path("sem/febusy.1"));
  });
  std::string err;
  int result = open_capturing(Access::edit, err);
  other.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(err, busy_ + "Can't open " + path() + ": No such file or directory!\n");
  EXPECT_FALSE(semaphore_path_set());
  // Neither the other program's file nor one made by this run may remain.
  EXPECT_TRUE(std::filesystem::is_empty(file_path("sem")));
  EXPECT_EQ(loaded_config_fd(), -1);
}

TEST_F(ConfigReload, EditingOpenWithoutWaitHoldsTheSemaphore) {
  // With the other program's file gone the semaphore is free, and the open must take it without
  // printing a line.
  std::filesystem::remove(file_path("sem/febusy.1"));
  std::string err;
  EXPECT_EQ(open_capturing(Access::edit, err), 0);
  EXPECT_EQ(err, "");
  EXPECT_TRUE(std::filesystem::exists(file_path("sem/FEBUSY.0")));
  EXPECT_EQ(configured_bytes(), fixture::build(config_));
  EXPECT_GE(loaded_config_fd(), 0);
}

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
      // The first three opens fail and the fourth succeeds, so a run that waits still finishes
      // with 0.
      options.fault = "open:fastecho.cfg:" + c.error + ":times=3";
      const std::vector<std::string> args =
          std::string(command) == "check" ? std::vector<std::string>{"check", "node", "2:5020/1"}
                                          : std::vector<std::string>{"disable", "2:5020/1"};
      RunResult r = dir.run(args, options);
      // The messages carry the resolved path, which differs from dir.path() when the temporary
      // directory is reached through a symbolic link.
      const std::string cfg = std::filesystem::canonical(dir.path()).string() + "/fastecho.cfg";
      // The waiting line is expected once, although three opens failed.
      EXPECT_EQ(r.err, c.waited ? "Can't open " + cfg + ": " + c.text + " (another copy running?), waiting...\n"
                                : "Can't open " + cfg + ": " + c.text + "!\n");
      EXPECT_EQ(r.exit_code, c.waited ? 0 : 1);
      // After a wait the disable command succeeds and changes the file, so the old bytes can be
      // expected only from runs that gave up.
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
  // Nine failures leave the tenth attempt to succeed. With ten, set below, the last attempt fails
  // too and the run ends with a message of its own.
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
  // The open succeeds and the read fails. Unlike a busy file this is not waited out: one message,
  // then exit 1.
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
  // Only the replacing file has this name, so a run that edited what it read first would write
  // "Vasya" back over it.
  replaced.nodes[0].sysop_name = "Petya";
  dir.write_file("fastecho.tmp", fixture::build(replaced));

  // The semaphore file's creation is held back; meanwhile the file is replaced.
  RunOptions options;
  options.fault = "link:FEBUSY.0:PASS:delay=600";
  std::thread other_program([&] {
    // Leaves the run time to start and read the old file, and still falls well inside the 600 ms
    // for which the semaphore is held back.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::filesystem::rename(dir.file_path("fastecho.tmp"), dir.file_path("fastecho.cfg"));
  });
  RunResult r = dir.run({"disable", "2:5020/1"}, options);
  other_program.join();

  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
  // Of the two nodes with this address only the first is changed; the second keeps its flags.
  replaced.nodes[0].flags = 1;
  EXPECT_EQ(dir.config(), fixture::build(replaced));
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
  // 65536 is the first size that 16 bits can't hold: cut down to them it would become 0, and the
  // block would pass for an empty one.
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
