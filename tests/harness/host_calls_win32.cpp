// The tests' set-up calls of host_calls.h on Windows (under Wine on the build
// machines).
#include "harness/host_calls.h"

#include "harness/command_run.h"
#include "harness/wide_text_win32.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <chrono>

// Sets up test cases with Windows calls and the C runtime's descriptors. The deletion watch keeps
// one overlapped directory read outstanding: the constructor arms it, wait_for collects a batch of
// changes and arms it again, and the destructor cancels it. The pipe object fills a pipe, puts its
// read end on descriptor 0 and restores the saved descriptor at the end. File ownership is refused
// here without touching the arguments.
long ended_process_id() {
  // The process never runs a step: made suspended, it is ended at once.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  const std::wstring exe = wide(tarvik_binary());
  std::wstring command_line = L"\"" + exe + L"\"";
  if (!::CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                        nullptr, &startup, &info))
    return -1;
  ::TerminateProcess(info.hProcess, 0);
  ::WaitForSingleObject(info.hProcess, INFINITE);
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return static_cast<long>(info.dwProcessId);
}

// While armed, the system writes into buffer and pending, so both must stay at one address until
// the read completes or its cancellation is waited for.
struct DeletionWatch::State {
  HANDLE dir = INVALID_HANDLE_VALUE;
  HANDLE event = nullptr;
  OVERLAPPED pending{};
  alignas(DWORD) char buffer[16384];
  bool armed = false;

  // Asks for the next changes; those that come meanwhile are kept by the system.
  void arm() {
    pending = OVERLAPPED{};
    pending.hEvent = event;
    armed = ::ReadDirectoryChangesW(dir, buffer, sizeof buffer, FALSE, FILE_NOTIFY_CHANGE_FILE_NAME, nullptr,
                                    &pending, nullptr) != 0;
  }
};

DeletionWatch::DeletionWatch(const std::string& dir) : state_(std::make_unique<State>()) {
  state_->dir = ::CreateFileW(wide(dir).c_str(), FILE_LIST_DIRECTORY,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (state_->dir == INVALID_HANDLE_VALUE) return;
  // Manual reset: the event stays signalled after the wait, until wait_for resets it once the
  // result is fetched.
  state_->event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  state_->arm();
}

DeletionWatch::~DeletionWatch() {
  if (state_->dir != INVALID_HANDLE_VALUE) {
    // Cancelling only requests the end of the read; the blocking result call waits for it, so that
    // the system no longer writes into the state when it is freed.
    if (state_->armed) {
      ::CancelIo(state_->dir);
      DWORD ignored = 0;
      ::GetOverlappedResult(state_->dir, &state_->pending, &ignored, TRUE);
    }
    ::CloseHandle(state_->dir);
  }
  if (state_->event != nullptr) ::CloseHandle(state_->event);
}

bool DeletionWatch::wait_for(const std::string& name) {
  const std::wstring wanted = wide(name);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (state_->armed && std::chrono::steady_clock::now() < deadline) {
    // Short waits let the loop check the ten-second deadline while nothing changes.
    if (::WaitForSingleObject(state_->event, 100) != WAIT_OBJECT_0) continue;
    DWORD got = 0;
    const bool done = ::GetOverlappedResult(state_->dir, &state_->pending, &got, FALSE) != 0;
    ::ResetEvent(state_->event);
    bool found = false;
    // A completed read with zero bytes carries no entries, so the buffer is not parsed then.
    // NextEntryOffset counts from the current entry, and 0 marks the last.
    for (DWORD at = 0; done && got > 0;) {
      const auto* entry = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(state_->buffer + at);
      // The name has no terminating NUL and its length is in bytes: 16 bytes make 8 characters.
      const std::wstring entry_name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (entry->Action == FILE_ACTION_REMOVED && entry_name == wanted) found = true;
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
    // Armed again even after a match, since buffer is reused and a later wait_for needs a read
    // outstanding.
    state_->arm();
    if (found) return true;
  }
  return false;
}

StdinPipe::StdinPipe(const std::string& text, bool writer_stays) {
  saved_ = ::_dup(0);
  HANDLE read_end = nullptr, write_end = nullptr;
  // The pipe is sized above the text because the write below happens before anyone reads.
  if (!::CreatePipe(&read_end, &write_end, nullptr, static_cast<DWORD>(text.size() + 4096))) return;
  DWORD put = 0;
  ::WriteFile(write_end, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
  // Under Wine a pipe made not to wait (PIPE_NOWAIT) fails its first read,
  // before the data in it: such a pipe is not offered here.
  if (writer_stays) ADD_FAILURE() << "a pipe that does not wait is POSIX only: the test must be skipped on Windows";
  ::CloseHandle(write_end);
  // The descriptor takes over read_end, so closing fd after the duplication also closes that
  // handle and leaves descriptor 0 as the reader.
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(read_end), _O_RDONLY | _O_BINARY);
  ::_dup2(fd, 0);
  ::_close(fd);
}

StdinPipe::~StdinPipe() {
  ::_dup2(saved_, 0);
  ::_close(saved_);
}

bool stdin_open() { return ::_get_osfhandle(0) != -1; }

bool set_file_owner(const std::string&, long, long) { return false; }

bool file_owner(const std::string&, long&, long&) { return false; }
