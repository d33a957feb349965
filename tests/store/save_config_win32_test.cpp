// What the save does on Windows only: another program's open of fastecho.cfg
// without sharing is waited for, and the new file takes over the old one's
// attributes. (Not here, as Wine cannot show them: hard links refused by a FAT
// volume, as Wine's drives are the host's own file systems, and a read-only
// fastecho.cfg, which Wine makes of the file mode that root may write anyway.
// The fallback without hard links is tested on Linux with the fault shim.)
#include "fecfg/fixture.h"
#include "harness/command_run.h"
#include "harness/expect.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

std::wstring wide(const std::string& text) {
  const int needed = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(needed), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), needed);
  return out;
}

const std::vector<uint8_t> STALE_BACKUP = {'o', 'l', 'd', 'e', 'r', ' ', 'b', 'a', 'c', 'k', 'u', 'p'};

// One active node, 2:5020/1, and a semaphore directory; `passive` as a
// "disable" of that node saves it.
fixture::Config one_node(const CommandDir& dir, bool passive) {
  fixture::Config config;
  config.semaphore_dir = dir.file_path("sem");
  config.akas = {{2, 5020, 10, 0}};
  fixture::Node node;
  node.address = {2, 5020, 1, 0};
  node.sysop_name = "Ann";
  node.flags = passive ? 0x01 : 0x00;
  config.nodes = {node};
  return config;
}

// A directory with the tool, the one-node configuration and an older backup.
struct WinSaveDir {
  CommandDir dir;
  std::vector<uint8_t> old_bytes;
  std::string cfg;

  WinSaveDir() : old_bytes(fixture::build(one_node(dir, false))), cfg(dir.file_path("fastecho.cfg")) {
    dir.write_config(old_bytes);
    dir.write_file("fastecho.bak", STALE_BACKUP);
    dir.make_dir("sem");
  }

  // Nothing changed on disk, and nothing left behind.
  void expect_untouched() const {
    EXPECT_TRUE(expect::bytes_equal(old_bytes, dir.config())) << "fastecho.cfg";
    EXPECT_EQ(dir.read_file("fastecho.bak"), STALE_BACKUP);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"fastecho.bak", "fastecho.cfg", "sem", "tarvik"}));
    EXPECT_TRUE(dir.list("sem").empty());
  }
};

// Another program's handle on a file, open for the object's lifetime with the
// sharing it grants to other opens.
class HeldOpen {
 public:
  HeldOpen(const std::string& path, DWORD share)
      : handle_(::CreateFileW(wide(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr)) {
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << "can't open " << path;
  }
  ~HeldOpen() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;

 private:
  HANDLE handle_;
};

TEST(SaveConfigWindows, DenyWriteOpenIsWaitedForTenTimes) {
  // FastEcho opens its configuration denying writes: reports still read it,
  // an edit waits the ten attempts for it and then gives up.
  WinSaveDir s;
  HeldOpen fastecho(s.cfg, FILE_SHARE_READ);
  const RunResult report = s.dir.run({"check", "node", "2:5020/1"});
  EXPECT_EQ(report.err, "");
  EXPECT_EQ(report.exit_code, 0);
  const RunResult edit = s.dir.run({"disable", "2:5020/1"});
  EXPECT_EQ(edit.out, "");
  EXPECT_EQ(edit.err, "Can't open " + s.cfg + ": Sharing violation (another copy running?), waiting...\n" +
                          "Can't open " + s.cfg + ", exiting\n");
  EXPECT_EQ(edit.exit_code, 1);
  s.expect_untouched();
}

TEST(SaveConfigWindows, ReplacingMoveRefusedWhileAnotherProgramHoldsTheFile) {
  // A handle that shares reading and writing but not deleting lets the edit
  // open and read the file, but no move may replace it: the rename is tried
  // ten times ("Config locked"), and the old configuration and backup stay.
  // The staged backup fastecho.prv, a second name of the held file, cannot be
  // deleted while that handle lasts (no name of such a file can): it stays,
  // holding the old configuration.
  WinSaveDir s;
  {
    HeldOpen reader(s.cfg, FILE_SHARE_READ | FILE_SHARE_WRITE);
    const RunResult run = s.dir.run({"disable", "2:5020/1"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Config locked, waiting...\nCan't rename " + s.dir.file_path("fastecho.new") +
                           " to .cfg: Permission denied!\n");
    EXPECT_EQ(run.exit_code, failed_save_exit_code());
  }
  if (s.dir.exists("fastecho.prv")) {
    EXPECT_TRUE(expect::bytes_equal(s.old_bytes, s.dir.read_file("fastecho.prv"))) << "fastecho.prv";
    ::DeleteFileW(wide(s.dir.file_path("fastecho.prv")).c_str());
  }
  s.expect_untouched();
}

TEST(SaveConfigWindows, NewFileTakesOverTheAttributesOfTheOldOne) {
  // Windows has no modes or owners of the POSIX kind; what a sysop sets on
  // fastecho.cfg is its hidden, system and archive attributes. (Wine shows
  // every file with the archive attribute.)
  const DWORD cases[] = {FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE,
                         FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE};
  constexpr DWORD CARRIED = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  for (const DWORD attributes : cases) {
    SCOPED_TRACE(attributes);
    WinSaveDir s;
    ASSERT_TRUE(::SetFileAttributesW(wide(s.cfg).c_str(), attributes));
    ASSERT_EQ(::GetFileAttributesW(wide(s.cfg).c_str()) & CARRIED, attributes) << "the file system keeps them";
    const RunResult run = s.dir.run({"disable", "2:5020/1"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(expect::bytes_equal(fixture::build(one_node(s.dir, true)), s.dir.config())) << "fastecho.cfg";
    EXPECT_TRUE(expect::bytes_equal(s.old_bytes, s.dir.read_file("fastecho.bak"))) << "fastecho.bak";
    EXPECT_EQ(::GetFileAttributesW(wide(s.cfg).c_str()) & CARRIED, attributes);
  }
}

}  // namespace
