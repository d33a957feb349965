// What the save does on Windows only: another program's open of fastecho.cfg
// without sharing is waited for, and the new file takes over the old one's
// attributes; and how a run's output ends when a named pipe's server has gone,
// which only Windows pipes can show. (Not here, as Wine cannot show them: hard links refused by a FAT
// volume, as Wine's drives are the host's own file systems, and a read-only
// fastecho.cfg, which Wine makes of the file mode that root may write anyway.
// The fallback without hard links is tested on Linux with the fault shim.)
#include "harness/wide_text_win32.h"
#include "nodes/node_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

using namespace nodetest;

namespace {

// One active node, 7:4321/15, that "disable 15" makes passive.
fixture::Config one_node(const CommandDir& dir) {
  fixture::Config config = base_config(dir);
  config.nodes = {make_node(addr(7, 4321, 15), "Ann")};
  return config;
}

std::vector<uint8_t> disabled(fixture::Config config) {
  config.nodes[0].flags |= 0x01;
  return fixture::build(config);
}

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
  CommandDir dir;
  const std::vector<uint8_t> old_bytes = install(dir, one_node(dir));
  const std::string cfg = dir.file_path("fastecho.cfg");
  HeldOpen fastecho(cfg, FILE_SHARE_READ);
  const RunResult report = dir.run({"check", "node", "15"});
  EXPECT_EQ(report.err, "");
  EXPECT_EQ(report.exit_code, 0);
  const RunResult edit = dir.run({"disable", "15"});
  EXPECT_EQ(edit.out, "");
  EXPECT_EQ(edit.err, "Can't open " + cfg + ": Sharing violation (another copy running?), waiting...\n" +
                          "Can't open " + cfg + ", exiting\n");
  EXPECT_EQ(edit.exit_code, 1);
  expect_untouched(dir, old_bytes);
}

TEST(SaveConfigWindows, ReplacingMoveRefusedWhileAnotherProgramHoldsTheFile) {
  // A handle that shares reading and writing but not deleting lets the edit
  // open and read the file, but no move may replace it: the rename is tried
  // ten times ("Config locked"), and the old configuration and backup stay.
  // The staged backup fastecho.prv, a second name of the held file, cannot be
  // deleted while that handle lasts (no name of such a file can): it stays,
  // holding the old configuration.
  CommandDir dir;
  const std::vector<uint8_t> old_bytes = install(dir, one_node(dir));
  {
    HeldOpen reader(dir.file_path("fastecho.cfg"), FILE_SHARE_READ | FILE_SHARE_WRITE);
    const RunResult run = dir.run({"disable", "15"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Config locked, waiting...\nCan't rename " + dir.file_path("fastecho.new") +
                           " to .cfg: Permission denied!\n");
    EXPECT_EQ(run.exit_code, failed_save_exit_code());
  }
  if (dir.exists("fastecho.prv")) {
    EXPECT_TRUE(same_bytes(dir.read_file("fastecho.prv"), old_bytes)) << "fastecho.prv";
    ::DeleteFileW(wide(dir.file_path("fastecho.prv")).c_str());
  }
  expect_untouched(dir, old_bytes);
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
    CommandDir dir;
    const fixture::Config config = one_node(dir);
    const std::vector<uint8_t> old_bytes = install(dir, config);
    const std::wstring cfg = wide(dir.file_path("fastecho.cfg"));
    ASSERT_TRUE(::SetFileAttributesW(cfg.c_str(), attributes));
    ASSERT_EQ(::GetFileAttributesW(cfg.c_str()) & CARRIED, attributes) << "the file system keeps them";
    const RunResult run = dir.run({"disable", "15"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
    expect_saved(dir, old_bytes, disabled(config));
    EXPECT_EQ(::GetFileAttributesW(cfg.c_str()) & CARRIED, attributes);
  }
}

TEST(SaveConfigWindows, OutputToANamedPipeWhoseServerLeftEndsQuietly) {
  // A named pipe whose server end has disconnected answers every write with
  // ERROR_PIPE_NOT_CONNECTED (as Wine answers a pipe whose reader has gone),
  // not ERROR_NO_DATA: it is a reader that went away all the same, and the
  // output just ends. The server lets go as soon as the run's standard output
  // is connected, before the program has started.
  CommandDir dir;
  install(dir, one_node(dir));
  const std::wstring name = L"\\\\.\\pipe\\tarvik-test-" + std::to_wstring(::GetCurrentProcessId());
  HANDLE server = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 4096, 0,
                                     nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  bool connected = false;
  std::thread reader_leaves([server, &connected] {
    connected = ::ConnectNamedPipe(server, nullptr) || ::GetLastError() == ERROR_PIPE_CONNECTED;
    ::DisconnectNamedPipe(server);
  });
  RunOptions options;
  options.stdout_path = narrow(name);
  const RunResult run = dir.run({"list", "nodes"}, options);
  // Had the run's end never connected, a client of the test's own lets the
  // server go; once it has disconnected, this open finds no pipe to join.
  HANDLE late = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (late != INVALID_HANDLE_VALUE) ::CloseHandle(late);
  reader_leaves.join();
  ::CloseHandle(server);
  ASSERT_TRUE(connected);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
}

}  // namespace
