// The tests' set-up calls of host_calls.h on a POSIX host.
#include "harness/host_calls.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

// Sets up test cases with direct system calls, each undone or finished by its owner. The watch is
// registered in its constructor, so a deletion made before wait_for is queued and still found. The
// pipe object keeps a duplicate of the old descriptor 0 and puts it back when destroyed. The child
// is waited for, so no zombie keeps its id in use.
long ended_process_id() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return static_cast<long>(pid);
}

struct DeletionWatch::State {
  int fd = -1;
};

DeletionWatch::DeletionWatch(const std::string& dir) : state_(std::make_unique<State>()) {
  state_->fd = ::inotify_init1(IN_CLOEXEC);
  // A failed watch leaves fd at -1, which makes wait_for return false at once and the destructor
  // close nothing.
  if (state_->fd >= 0 && ::inotify_add_watch(state_->fd, dir.c_str(), IN_DELETE) < 0) {
    ::close(state_->fd);
    state_->fd = -1;
  }
}

DeletionWatch::~DeletionWatch() {
  if (state_->fd >= 0) ::close(state_->fd);
}

bool DeletionWatch::wait_for(const std::string& name) {
  if (state_->fd < 0) return false;
  alignas(struct inotify_event) char buffer[4096];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    struct pollfd ready = {state_->fd, POLLIN, 0};
    // Waking every 100 ms lets the loop check the deadline even when no event arrives.
    if (::poll(&ready, 1, 100) <= 0) continue;
    const ssize_t got = ::read(state_->fd, buffer, sizeof buffer);
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
      if (event->len > 0 && name == event->name) return true;
      // len counts the name with its NUL padding, so header plus len reaches the next event: 16 +
      // 16 = 32 bytes for "febusy.1".
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
    }
  }
  return false;
}

StdinPipe::StdinPipe(const std::string& text, bool writer_stays) {
  saved_ = ::dup(0);
  int fds[2];
  if (::pipe(fds) != 0) return;
  // Nothing reads yet, so the text must fit the pipe's buffer, or this write would block.
  [[maybe_unused]] const ssize_t put = ::write(fds[1], text.data(), text.size());
  if (writer_stays) {
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    writer_ = fds[1];
  } else {
    ::close(fds[1]);
  }
  ::dup2(fds[0], 0);
  ::close(fds[0]);
}

StdinPipe::~StdinPipe() {
  if (writer_ >= 0) ::close(writer_);
  ::dup2(saved_, 0);
  ::close(saved_);
}

bool stdin_open() { return ::fcntl(0, F_GETFD) != -1; }

bool set_file_owner(const std::string& path, long owner, long group) {
  return ::chown(path.c_str(), static_cast<uid_t>(owner), static_cast<gid_t>(group)) == 0;
}

bool file_owner(const std::string& path, long& owner, long& group) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return false;
  owner = static_cast<long>(status.st_uid);
  group = static_cast<long>(status.st_gid);
  return true;
}
