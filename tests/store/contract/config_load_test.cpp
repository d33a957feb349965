// Loading fastecho.cfg: every refusal with its message and exit code, the walk
// over the extension blocks, and the second read once the busy semaphore is held.
#include "fecfg/fixture.h"
#include "harness/expect.h"
#include "store/busy_semaphore.h"
#include "store/config_store.h"
#include "store/contract/store_under_test.h"
#include "store/load_test_config.h"
#include "store/store_test_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace storetest;

// Builds images of fastecho.cfg with the fixture builder, spoils or varies them, opens them
// through the store and compares the exit code, the captured error text and the state the store is
// left in. An image is a 4644-byte header, then the extension area of blocks, then the node and
// area tables, and the tests reach into it by those offsets. ConfigLoad opens files that hold
// still. ConfigReload starts with a foreign semaphore in place, so an editing open has to wait
// while a second thread changes or removes the file; that thread is joined before the results are
// checked.
constexpr uint16_t AKA_TYPE = 7;
// Differs between the builds of the store: the packer block of the other build counts as a foreign
// block here.
constexpr uint16_t PACKER_TYPE = expected_packer_block_type();
constexpr uint16_t GROUP_TYPE = 6;
constexpr uint16_t FORWARD_TYPE = 13;
// Bytes of one address in an AKA block; a block of 41 bytes therefore holds none.
constexpr size_t AKA_ENTRY = 42;

fixture::Config small_config() { return storetest::load_test_config(PACKER_TYPE); }

// A configuration with nothing but an extension area of these blocks.
fixture::Config blocks_only(std::vector<fixture::Block> blocks) {
  // Without nodes and areas nothing follows the extension area, so a test can lengthen that area
  // by appending to the file.
  fixture::Config config;
  config.blocks = std::move(blocks);
  return config;
}

// Takes any type and size, 0 included, so it can make blocks that are too short, empty or unknown
// to the store.
fixture::Block raw_block(uint16_t type, size_t size, uint8_t fill = 0x5A) {
  return fixture::Block{type, std::vector<uint8_t>(size, fill)};
}

// Goes on searching behind the inserted text, so a replacement that contains the searched text
// does not loop: "a" to "aa" in "aXa" resumes at 2, finds the next at 3 and gives "aaXaa". The
// searched text must not be empty.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

struct FailureCase {
  const char* name;
  // Called when the turn of the case comes. The lambdas hold the locals of the test by reference,
  // so the table must not outlive them.
  std::function<std::vector<uint8_t>()> bytes;
  std::string err;  // "%P" stands for config_path
  int code;
};

class ConfigLoad : public StoreTest {};

TEST_F(ConfigLoad, RefusesDamagedFiles) {
  const std::vector<uint8_t> good = fixture::build(small_config());
  const std::string good_length = std::to_string(good.size());
  // A block head is 6 bytes, the type in 2 and the data size in 4, so the data of the first block
  // starts at 4650.
  const size_t aka_data = HEADER + 6;
  // Relies on the test configuration having two addresses and its packer block right behind them:
  // 4650 + 2 * 42 = 4734.
  const size_t packer_head = aka_data + 2 * AKA_ENTRY;

  const std::vector<FailureCase> cases = {
      {"4643 bytes", [&] { return std::vector<uint8_t>(good.begin(), good.begin() + 4643); }, "Incorrect config!\n",
       2},
      {"header only, all sizes 0: no AKA block",
       [&] {
         std::vector<uint8_t> b(good.begin(), good.begin() + HEADER);
         // With the size and both counts at 0 the header describes a file of exactly 4644 bytes.
         // The length is then right, and the missing AKA block is what gets reported.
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
         // would come back to the real 4692 bytes and let the file pass; the message must show the
         // full sum, 4294971988.
         put32(b, H_EXTENSION_SIZE, get32(b, H_EXTENSION_SIZE) + 131071);
         put16(b, H_NODE_COUNT, 65535);
         put16(b, H_NODE_RECORD_SIZE, 65535);
         return b;
       },
       "Incorrect config length (expected " + std::to_string(HEADER + 6 + AKA_ENTRY + 4294967296ull) + ")!\n", 2},
      {"node record size below the fixed part",
       [&] {
         fixture::Config c = small_config();
         c.node_record_size = 94;
         return fixture::build(c);
       },
       "Incorrect config: node record size 94 is below 95!\n", 2},
      {"area record size 189",
       [&] {
         fixture::Config c = small_config();
         // With no area records the record size adds nothing to the expected length, so the length
         // is right whatever size the header gives.
         c.areas.clear();
         c.area_record_size = 189;
         return fixture::build(c);
       },
       "Incorrect config: area record size 189 is not 190!\n", 2},
      {"area record size 191",
       [&] {
         fixture::Config c = small_config();
         c.areas.clear();
         c.area_record_size = 191;
         return fixture::build(c);
       },
       "Incorrect config: area record size 191 is not 190!\n", 2},
      {"packer block data one byte past the extension area",
       [&] {
         std::vector<uint8_t> b = good;
         // The size field lies 2 bytes into the block head. The file and the extension size stay
         // as they were, so the length test passes and the walk over the blocks has to notice the
         // extra byte.
         put32(b, packer_head + 2, get32(b, packer_head + 2) + 1);
         return b;
       },
       "Incorrect config: extension block at offset " + std::to_string(packer_head) + " (type " +
           std::to_string(PACKER_TYPE) + ", 149 bytes) runs past the extension area!\n",
       2},
      {"data size that would wrap the block walk",
       [&] {
         std::vector<uint8_t> b = good;
         // In 32 bits, 4644 + 6 + 4294967295 wraps to 4649, which lies inside the file; the walk
         // must not take that for the next block.
         put32(b, HEADER + 2, 0xFFFFFFFF);
         return b;
       },
       "Incorrect config: extension block at offset 4644 (type 7, 4294967295 bytes) runs past the extension area!\n",
       2},
      {"three stray bytes after the last block",
       [&] {
         std::vector<uint8_t> b = fixture::build(blocks_only({fixture::aka_block({{2, 5020, 1, 0}})}));
         b.insert(b.end(), {1, 2, 3});
         // Counting the stray bytes in the extension size keeps the file length right. The walk
         // then finds 3 bytes where a head needs 6.
         put32(b, H_EXTENSION_SIZE, get32(b, H_EXTENSION_SIZE) + 3);
         return b;
       },
       "Incorrect config: extension block head at offset " + std::to_string(aka_data + AKA_ENTRY) +
           " runs past the extension area!\n",
       2},
      {"no AKA block, only others",
       [&] {
         return fixture::build(blocks_only({fixture::packer_block({"ZIP"}, PACKER_TYPE), raw_block(0x1234, 10)}));
       },
       "Incorrect config!\n", 2},
      {"AKA block one byte short of an entry", [&] { return fixture::build(blocks_only({raw_block(AKA_TYPE, 41)})); },
       "Incorrect config: AKA block of 41 bytes holds no address!\n", 2},
      {"a good AKA block, then an empty one that replaces it",
       [&] { return fixture::build(blocks_only({fixture::aka_block({{2, 5020, 1, 0}}), raw_block(AKA_TYPE, 0)})); },
       "Incorrect config: AKA block of 0 bytes holds no address!\n", 2},
  };

  // The cases share one test directory, and each file replaces the one before. A refused open must
  // leave no descriptor behind, or the next case would start from a store that is still loaded.
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    write_config(c.bytes());
    std::string err;
    EXPECT_EQ(open_capturing(Access::report, err), c.code);
    EXPECT_EQ(err, replace_all(c.err, "%P", path()));
    EXPECT_EQ(loaded_config_fd(), -1);
  }
}

TEST_F(ConfigLoad, MissingFileEndsAtOnce) {
  // Waiting never brings a missing file back: no ten attempts.
  for (Access access : {Access::report, Access::edit}) {
    std::string err;
    // Code 1 stands for a file that cannot be opened, code 2 for one that is opened and refused
    // for its contents.
    EXPECT_EQ(open_capturing(access, err), 1);
    EXPECT_EQ(err, "Can't open " + path() + ": No such file or directory!\n");
    EXPECT_EQ(loaded_config_fd(), -1);
  }
}

TEST_F(ConfigLoad, OtherOpenErrorEndsAtOnce) {
  // A directory under the file's name makes the open fail for a reason other than absence, and the
  // system's own text has to appear in the message.
  std::filesystem::create_directory(path());
  std::string err;
  EXPECT_EQ(open_capturing(Access::report, err), 1);
  EXPECT_EQ(err, "Can't open " + path() + ": Is a directory!\n");
}

TEST_F(ConfigLoad, FindsTheBlocksItUses) {
  struct WalkCase {
    const char* name;
    std::vector<fixture::Block> blocks;
    FtnAddress main;
    const char* packer;  // packer 0, or nullptr when there is none
  };
  const fixture::Block aka1 = fixture::aka_block({{2, 5020, 1, 0}});
  // Two addresses, of which the first is expected as the main one.
  const fixture::Block aka2 = fixture::aka_block({{1, 2, 3, 4}, {5, 6, 7, 8}});
  const fixture::Block zip = fixture::packer_block({"ZIP"}, PACKER_TYPE);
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
    // Stays 2 even where the AKA block holds a single address; the main address is the first entry
    // of the last AKA block all the same.
    config.aka_count = 2;
    fixture::Node node;
    node.address = {2, 5020, 9, 0};
    config.nodes = {node};
    config.areas = {fixture::Area{}};
    ASSERT_TRUE(load(fixture::build(config)));
    EXPECT_EQ(main_address(), c.main);
    std::string_view name;
    // The name is compared only where a packer is expected, as the call returns false otherwise.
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
  // The same file makes an editing open wait in ConfigReload; a reporting open must pass it by and
  // take no semaphore of its own.
  write_file(file_path("sem/febusy.1"), {});
  ASSERT_TRUE(load(fixture::build(config)));
  EXPECT_FALSE(semaphore_path_set());
  EXPECT_EQ(main_address(), (FtnAddress{2, 5020, 100, 0}));
}

// While another program holds the semaphore it rewrites the file; the store
// must hold the file as that program left it, not as it was before the wait.
class ConfigReload : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Long enough a second that the other program's few milliseconds of work
    // always fall inside the wait.
    ::setenv("TARVIK_TEST_SECOND_MS", "5", 1);
    std::filesystem::create_directory(file_path("sem"));
    config_ = small_config();
    config_.semaphore_dir = file_path("sem");
    write_config(fixture::build(config_));
    write_file(file_path("sem/febusy.1"), {});
    // 210 minutes are three and a half hours, reported as 3. Half an hour of room on either side
    // keeps the text the same however long the test runs.
    std::filesystem::last_write_time(file_path("sem/febusy.1"),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::minutes(210));
    busy_ = "Fastecho busy, waiting...\nWaiting for " + file_path("sem/febusy.1") + ", made 3 hours ago\n";
  }

  // Another program: replaces fastecho.cfg with `bytes`, then lets go. It acts
  // well after the run has read the file once and begun its wait (whose 1200
  // attempts last more than a second here), also on a loaded machine.
  std::thread other_program(std::vector<uint8_t> bytes) {
    // The bytes are copied into the thread, but the fixture is reached through this, so the caller
    // must join before the test ends.
    return std::thread([this, bytes] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      write_file(file_path("fastecho.tmp"), bytes);
      // The rename puts the new file in place in one step, so no half-written file is ever seen. A
      // descriptor or mapping of the old file still shows the old contents, which is why the store
      // has to open the path again.
      std::filesystem::rename(file_path("fastecho.tmp"), path());
      // Removed last: whoever gets the semaphore after this must already find the new file.
      std::filesystem::remove(file_path("sem/febusy.1"));
    });
  }

  fixture::Config config_;
  std::string busy_;  // the lines of the wait for febusy.1
};

TEST_F(ConfigReload, ReadsTheFileAgainOnceTheSemaphoreIsHeld) {
  fixture::Config changed = config_;
  changed.akas = {{3, 33, 333, 0}};
  // Leaves two of the three areas, so the area count also tells which of the two files was loaded.
  changed.areas.pop_back();
  std::thread other = other_program(fixture::build(changed));
  std::string err;
  int result = open_capturing(Access::edit, err);
  // Joined ahead of the checks: an ASSERT that returned while the thread was still joinable would
  // end the whole process, as the destructor of std::thread calls std::terminate.
  other.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(err, busy_);
  EXPECT_TRUE(semaphore_held());
  // The store's own semaphore file; it must be there from the open until the save, which removes
  // it.
  EXPECT_TRUE(std::filesystem::exists(file_path("sem/FEBUSY.0")));
  EXPECT_EQ(main_address(), (FtnAddress{3, 33, 333, 0}));
  EXPECT_EQ(area_count(), 2);
  std::vector<uint8_t> expected = fixture::build(changed);
  EXPECT_TRUE(holds_records(expected));

  // What the save does not change comes from the file read under the semaphore.
  uint8_t* area = change_area(1);
  ASSERT_NE(area, nullptr);
  area[0] = 0x5C;
  // Area 1 is the second record, hence one record length past the start of the table.
  expected[area_table_of(expected) + AREA] = 0x5C;
  EXPECT_TRUE(expect::bytes_equal(expected, saved()));
  EXPECT_FALSE(std::filesystem::exists(file_path("sem/FEBUSY.0")));
  EXPECT_EQ(loaded_config_fd(), -1);
}

TEST_F(ConfigReload, RefusesAFileDamagedDuringTheWait) {
  fixture::Config changed = config_;
  // The first read still sees a good revision, so the refusal can come only from testing the file
  // anew after the wait.
  changed.revision = 5;
  std::thread other = other_program(fixture::build(changed));
  std::string err;
  int result = open_capturing(Access::edit, err);
  other.join();
  EXPECT_EQ(result, 2);
  EXPECT_EQ(err, busy_ + "Incorrect config revision!\n");
  // By now the store has its own semaphore, so a refusal must give it back as well as close the
  // file.
  EXPECT_FALSE(semaphore_path_set());
  EXPECT_FALSE(std::filesystem::exists(file_path("sem/FEBUSY.0")));
  EXPECT_EQ(loaded_config_fd(), -1);
}

TEST_F(ConfigReload, FileGoneOnceTheSemaphoreIsHeld) {
  // The holder took the file away and let go: one attempt to open it again.
  std::thread other([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The configuration goes before the semaphore; in the other order the run could still open the
    // old file.
    std::filesystem::remove(path());
    std::filesystem::remove(file_path("sem/febusy.1"));
  });
  std::string err;
  int result = open_capturing(Access::edit, err);
  other.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(err, busy_ + "Can't open " + path() + ": No such file or directory!\n");
  EXPECT_FALSE(semaphore_path_set());
  // Covers both names: the foreign file removed by the thread and the store's own, which must not
  // stay behind after the failed open.
  EXPECT_TRUE(std::filesystem::is_empty(file_path("sem")));
  EXPECT_EQ(loaded_config_fd(), -1);
}

TEST_F(ConfigReload, EditingOpenWithoutWaitHoldsTheSemaphore) {
  // Without the foreign file there is nothing to wait for, so no busy lines are printed, yet the
  // semaphore is still taken.
  std::filesystem::remove(file_path("sem/febusy.1"));
  std::string err;
  EXPECT_EQ(open_capturing(Access::edit, err), 0);
  EXPECT_EQ(err, "");
  EXPECT_TRUE(std::filesystem::exists(file_path("sem/FEBUSY.0")));
  EXPECT_TRUE(holds_records(fixture::build(config_)));
  EXPECT_GE(loaded_config_fd(), 0);
}

// A block that the store keeps in memory may be 64 KiB or larger in FastEcho's
// own files; the small build holds such blocks in buffers of 16-bit size and
// refuses the file rather than cut the block short. One byte less is taken by
// both stores.
TEST_F(ConfigLoad, BlocksOfSixtyFourKilobytes) {
  struct Case {
    const char* name;
    uint16_t type;
    size_t size;
  };
  const Case cases[] = {
      {"AKA block", AKA_TYPE, 65536},
      {"packer block", PACKER_TYPE, 65536},
      {"group-defaults block", GROUP_TYPE, 65536},
      {"forward-AreaFix block", FORWARD_TYPE, 65536},
      {"AKA block one byte smaller", AKA_TYPE, 65535},
      {"packer block one byte smaller", PACKER_TYPE, 65535},
      {"group-defaults block one byte smaller", GROUP_TYPE, 65535},
      {"forward-AreaFix block one byte smaller", FORWARD_TYPE, 65535},
      {"a foreign block is only walked over", 0x1234, 70000},
      {"so is the other build's packer block", other_packer_block_type(), 70000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first block supplies a valid address for the cases that test another type. Where the
    // tested block is an AKA block too, it replaces the first.
    fixture::Config config = blocks_only({fixture::aka_block({{2, 5020, 1, 0}}), raw_block(c.type, c.size)});
    config.aka_count = 1;
    write_config(fixture::build(config));
    // The types whose data the store keeps; other blocks are stepped over, so their size does not
    // matter to either build.
    const bool kept = c.type == AKA_TYPE || c.type == PACKER_TYPE || c.type == GROUP_TYPE || c.type == FORWARD_TYPE;
    // 65535 is the largest size 16 bits can hold, so 65536 is the first one refused, and only by a
    // build that does not take large blocks.
    const bool refused = kept && c.size >= 65536 && !takes_large_blocks();
    std::string err;
    EXPECT_EQ(open_capturing(Access::report, err), refused ? 2 : 0);
    // Behind the AKA block of one entry: the block head at 4644 + 6 + 42.
    EXPECT_EQ(err, refused ? "Incorrect config: extension block at offset 4692 (type " + std::to_string(c.type) + ", " +
                                 std::to_string(c.size) + " bytes) is too large for this build!\n"
                           : "");
    EXPECT_EQ(loaded_config_fd() >= 0, !refused);
  }
}

}  // namespace
