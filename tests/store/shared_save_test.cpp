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

// About 1.3 MB: 400 nodes of 2143 bytes and 2000 areas.
fixture::Config shared_config() {
  fixture::Config config;
  config.max_areas = 16384;
  config.max_node_count = 1000;
  config.node_record_size = 95 + 2048;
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
  if (most_written != 0 && !small_build()) {
    EXPECT_GE(shared_bytes(sharing->file_path("fastecho.cfg")) + most_written, saved.size())
        << "the unchanged blocks are the old file's";
  }
}

void check_shared_saves(const std::string& fs) {
  LoopMount mount(fs);
  if (!mount.mounted()) GTEST_SKIP() << "no " << fs << " here: " << mount.reason();
  const std::vector<uint8_t> old_bytes = fixture::build(shared_config());
  struct Case {
    std::vector<std::string> command;
    size_t most_written;  // bytes of the new file that may be its own; 0: not measured
  } cases[] = {
      // One node record (and the blocks it straddles) is new.
      {{"disable", "2:5020/200"}, 3 * 4096},
      // The header, the old file's last block and the new record.
      {{"addarea", "NEW", "d", "a", "echomail", "passthru"}, 3 * 4096},
      // The header, the one area record.
      {{"charea", "AREA.1000", "G 2"}, 3 * 4096},
      // Everything behind the removed node moves: only what lies before is shared.
      {{"rmnode", "2:5020/300"}, 0},
      {{"addnode", "2:5020/999", "Joe", "pw", "", "", "1"}, 0},
      {{"subscribe", "2:5020/17", "*"}, 0},
      {{"rmarea", "AREA.1500"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fs + ": " + c.command.front() + " " + c.command[1]);
    check_shared_save(mount, old_bytes, c.command, c.most_written);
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

}  // namespace
