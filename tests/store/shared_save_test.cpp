// Saves on a file system that shares blocks between files (XFS, btrfs): the new
// fastecho.cfg takes the unchanged blocks over from the old file and holds
// exactly the bytes a save on any other file system writes. The file systems
// are loop-mounted images, made for the suite where the machine allows it
// (root, loop devices, mkfs.xfs / mkfs.btrfs); elsewhere the tests skip.
#include "fecfg/fixture.h"
#include "harness/command_run.h"
#include "harness/expect.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

int shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// A loop-mounted image of one file system, or the reason there is none.
class LoopMount {
 public:
  explicit LoopMount(const std::string& fs) {
    if (::geteuid() != 0) {
      reason_ = "needs root to mount a loop image";
      return;
    }
    if (shell("command -v mkfs." + fs) != 0) {
      reason_ = "no mkfs." + fs + " (Debian: " + (fs == "xfs" ? "xfsprogs" : "btrfs-progs") + ")";
      return;
    }
    if (::access("/dev/loop-control", F_OK) != 0) {
      reason_ = "no loop devices";
      return;
    }
    char pattern[] = "/tmp/tarvik-loop-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
      reason_ = "can't make a directory for the image";
      return;
    }
    base_ = pattern;
    point_ = base_ + "/mnt";
    const std::string image = base_ + "/" + fs + ".img";
    std::filesystem::create_directory(point_);
    // Sparse: the image takes only the blocks the file system writes.
    if (shell("truncate -s 512M '" + image + "'") != 0 || shell("mkfs." + fs + " -q -f '" + image + "'") != 0) {
      reason_ = "mkfs." + fs + " failed";
      return;
    }
    if (shell("mount -o loop '" + image + "' '" + point_ + "'") != 0) {
      reason_ = "can't mount a loop device";
      return;
    }
    mounted_ = true;
  }
  ~LoopMount() {
    if (mounted_) shell("umount '" + point_ + "'");
    if (!base_.empty()) std::filesystem::remove_all(base_);
  }
  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  const std::string& point() const { return point_; }

 private:
  std::string base_, point_, reason_;
  bool mounted_ = false;
};

// A command directory on the file system that holds `root`.
std::unique_ptr<CommandDir> dir_under(const std::string& root) {
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old != nullptr ? old : "";
  ::setenv("TMPDIR", root.c_str(), 1);
  auto dir = std::make_unique<CommandDir>();
  if (old != nullptr) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  return dir;
}

// The bytes of `path` whose extents are shared with another file.
size_t shared_bytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  constexpr unsigned EXTENTS = 512;
  std::vector<uint8_t> buffer(sizeof(struct fiemap) + EXTENTS * sizeof(struct fiemap_extent));
  auto* map = reinterpret_cast<struct fiemap*>(buffer.data());
  map->fm_start = 0;
  map->fm_length = FIEMAP_MAX_OFFSET;
  map->fm_flags = FIEMAP_FLAG_SYNC;
  map->fm_extent_count = EXTENTS;
  size_t shared = 0;
  if (::ioctl(fd, FS_IOC_FIEMAP, map) == 0) {
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i)
      if (map->fm_extents[i].fe_flags & FIEMAP_EXTENT_SHARED) shared += map->fm_extents[i].fe_length;
  }
  ::close(fd);
  return shared;
}

// About 1.3 MB: 400 nodes of `node_size` bytes and 2000 areas.
fixture::Config shared_config(uint16_t node_size = 95 + 2048) {
  fixture::Config config;
  config.max_areas = 16384;
  config.max_node_count = 1000;
  config.node_record_size = node_size;
  config.akas = {{2, 5020, 100, 0}};
  config.packers = {"ZIP"};
  for (uint16_t i = 1; i <= 400; ++i) {
    fixture::Node node;
    node.address = {2, 5020, i, 0};
    node.sysop_name = "Sysop " + std::to_string(i);
    node.areas = {static_cast<uint16_t>(i % 2000), static_cast<uint16_t>((i * 7) % 2000)};
    config.nodes.push_back(node);
  }
  for (uint16_t i = 0; i < 2000; ++i) {
    fixture::Area area;
    area.name = "AREA." + std::to_string(i);
    area.number = i;
    config.areas.push_back(area);
  }
  return config;
}

// Runs `command` on `old_bytes` in a directory of the default file system and
// in one on the mounted file system: the same output, the same new file, the
// old one kept as the backup, and on the mounted one at most `most_written`
// bytes of the new file its own (0: not measured).
void check_shared_save(const LoopMount& mount, const std::vector<uint8_t>& old_bytes,
                       const std::vector<std::string>& command, size_t most_written) {
  const auto plain = dir_under("/tmp");
  const auto sharing = dir_under(mount.point());
  plain->write_config(old_bytes);
  sharing->write_config(old_bytes);
  const RunResult expected = plain->run(command);
  const RunResult r = sharing->run(command);
  EXPECT_EQ(r.out, expected.out);
  EXPECT_EQ(r.err, expected.err);
  EXPECT_EQ(r.exit_code, expected.exit_code);
  ASSERT_EQ(expected.exit_code, 0) << expected.err;
  const std::vector<uint8_t> saved = sharing->config();
  EXPECT_TRUE(expect::bytes_equal(plain->config(), saved));
  EXPECT_TRUE(expect::bytes_equal(old_bytes, sharing->read_file("fastecho.bak")));
  if (most_written != 0) {
    EXPECT_GE(shared_bytes(sharing->file_path("fastecho.cfg")) + most_written, saved.size())
        << "the unchanged blocks are the old file's";
  }
}

constexpr size_t KB4 = 4096;
constexpr size_t AREA_TABLE = 2000 * 190;

void check_shared_saves(const std::string& fs) {
  LoopMount mount(fs);
  if (!mount.mounted()) GTEST_SKIP() << "no " << fs << " here: " << mount.reason();
  struct Case {
    uint16_t node_size;
    std::vector<std::string> command;
    size_t most_written;  // bytes of the new file that may be its own
  } cases[] = {
      // One node record (and the blocks it straddles) is new.
      {95 + 2048, {"disable", "2:5020/200"}, 3 * KB4},
      // The header, the old file's last block and the new record.
      {95 + 2048, {"addarea", "NEW", "d", "a", "echomail", "passthru"}, 3 * KB4},
      // The header, the one area record.
      {95 + 2048, {"charea", "AREA.1000", "G 2"}, 3 * KB4},
      // The nodes behind the removed one and the areas move by a record: what
      // lies before it is shared.
      {95 + 2048, {"rmnode", "2:5020/300"}, 101 * 2143 + AREA_TABLE + 3 * KB4},
      // The node table stays; the area table moves behind the new record.
      {95 + 2048, {"addnode", "2:5020/999", "Joe", "pw", "", "", "1"}, 2143 + AREA_TABLE + 3 * KB4},
      {95 + 2048, {"subscribe", "2:5020/17", "*"}, 3 * KB4},
      // No node has the area: the node table stays, the areas behind it move.
      {95 + 2048, {"rmarea", "AREA.1500"}, 500 * 190 + 2 * KB4},
      // Nodes 1 and 7 have area 7: their records are written, the rest of the
      // node table stays.
      {95 + 2048, {"rmarea", "AREA.7"}, AREA_TABLE + 6 * KB4},
      // Records of a whole block: the nodes behind a removed one move by a
      // block, and so does the area table behind an added one.
      {4096, {"rmnode", "2:5020/300"}, 3 * KB4},
      {4096, {"addnode", "2:5020/999", "Joe", "pw", "", "", "1"}, 4 * KB4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fs + ": " + c.command.front() + " " + c.command[1]);
    check_shared_save(mount, fixture::build(shared_config(c.node_size)), c.command, c.most_written);
  }
}

TEST(SharedSave, Xfs) { check_shared_saves("xfs"); }
TEST(SharedSave, Btrfs) { check_shared_saves("btrfs"); }

// Node records of 2048 bytes: two neighbours removed are one block, so
// everything behind them still meets the old file's blocks, one block further
// on, and is shared from there. Of its own the new file has the header's block
// and the two the gap lies across.
void check_block_removal(const std::string& fs) {
  LoopMount mount(fs);
  if (!mount.mounted()) GTEST_SKIP() << "no " << fs << " here: " << mount.reason();
  fixture::Config config = shared_config();
  config.max_areas = (2048 - 95) * 8;
  config.node_record_size = 2048;
  check_shared_save(mount, fixture::build(config), {"rmnode", "2:5020/300", "2:5020/301"}, 3 * 4096);
}

TEST(SharedSave, BlockRemovalXfs) { check_block_removal("xfs"); }
TEST(SharedSave, BlockRemovalBtrfs) { check_block_removal("btrfs"); }

// The header fields that the moves below change, and where the node table
// begins.
constexpr size_t HEADER_BYTES = 4644;
constexpr size_t NODE_COUNT_AT = 6;
constexpr size_t AREA_COUNT_AT = 8;
constexpr size_t EXTENSION_SIZE_AT = 4640;

size_t u32_at(const std::vector<uint8_t>& bytes, size_t at) {
  return size_t{bytes[at]} | size_t{bytes[at + 1]} << 8 | size_t{bytes[at + 2]} << 16 | size_t{bytes[at + 3]} << 24;
}

void lower_count(std::vector<uint8_t>& bytes, size_t at) {
  const unsigned count = (unsigned{bytes[at]} | unsigned{bytes[at + 1]} << 8) - 1u;
  bytes[at] = static_cast<uint8_t>(count);
  bytes[at + 1] = static_cast<uint8_t>(count >> 8);
}

// The same saves on whatever file system the tests run on (sharing blocks or
// not), against the old bytes with the one change made: records in place
// rebuilt by the fixture writer, removed records cut out of the old bytes.
TEST(SharedSave, DefaultFileSystem) {
  struct Case {
    uint16_t node_size;
    std::vector<std::string> command;
    int node = -1, area = -1;  // the record cut out, by table position
    void (*edit)(fixture::Config&) = nullptr;
  } cases[] = {
      {95 + 2048, {"disable", "2:5020/200"}, -1, -1, [](fixture::Config& c) { c.nodes[199].flags |= 0x01; }},
      {95 + 2048, {"subscribe", "2:5020/1", "AREA.1999"}, -1, -1,
       [](fixture::Config& c) { c.nodes[0].areas.push_back(1999); }},
      {4096, {"disable", "2:5020/400"}, -1, -1, [](fixture::Config& c) { c.nodes[399].flags |= 0x01; }},
      {95 + 2048, {"rmnode", "2:5020/300"}, 299},
      {4096, {"rmnode", "2:5020/300"}, 299},
      {4096, {"rmnode", "2:5020/1"}, 0},
      {95 + 2048, {"rmarea", "AREA.1500"}, -1, 1500},
      {4096, {"rmarea", "AREA.0"}, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.front() + " " + c.command[1] + " (" + std::to_string(c.node_size) + ")");
    fixture::Config config = shared_config(c.node_size);
    const std::vector<uint8_t> old_bytes = fixture::build(config);
    std::vector<uint8_t> expected = old_bytes;
    if (c.edit != nullptr) {
      c.edit(config);
      expected = fixture::build(config);
    }
    const size_t nodes_at = HEADER_BYTES + u32_at(old_bytes, EXTENSION_SIZE_AT);
    if (c.node >= 0) {
      const auto at = expected.begin() + static_cast<std::ptrdiff_t>(nodes_at + size_t(c.node) * c.node_size);
      expected.erase(at, at + c.node_size);
      lower_count(expected, NODE_COUNT_AT);
    }
    if (c.area >= 0) {
      const size_t areas_at = nodes_at + config.nodes.size() * c.node_size;
      const auto at = expected.begin() + static_cast<std::ptrdiff_t>(areas_at + size_t(c.area) * 190);
      expected.erase(at, at + 190);
      lower_count(expected, AREA_COUNT_AT);
    }
    CommandDir dir;
    dir.write_config(old_bytes);
    const RunResult r = dir.run(c.command);
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_BYTES_EQ(expected, dir.config());
    EXPECT_BYTES_EQ(old_bytes, dir.read_file("fastecho.bak"));
  }
}

}  // namespace
