// The lock that serialises this tool's editing runs among themselves.
#include "store/edit_lock.h"

#include "base/exit_codes.h"
#include "base/message.h"
#include "platform/platform.h"
#include "store/wait_limit.h"

#include <csignal>

namespace {

// The same patience as for FastEcho's semaphore: twenty minutes, or the run's
// own limit.
constexpr int ATTEMPTS = 1200;

// Read by the break handler too.
volatile std::sig_atomic_t lock_fd = -1;
}  // namespace

void BusyNotice::say() {
  if (said) return;
  said = true;
  err_line("Fastecho busy, waiting...");
  flush_output();
}

int take_edit_lock(const std::string& directory, BusyNotice& notice) {
  if (lock_fd >= 0) return 0;
  const int fd = platform::open_directory(directory.c_str());
  if (fd < 0) {
    err_sys(platform::last_error(), "Can't open %s to lock it", directory.c_str());
    return EXIT_BUSY;
  }
  for (int attempt = 1;; ++attempt) {
    if (platform::try_lock_exclusive(fd) == 0) {
      lock_fd = fd;
      return 0;
    }
    const int error = platform::last_error();
    // A file system without locks would let editors race; refusing says why.
    if (!platform::is_lock_wait_error(error)) {
      err_sys(error, "Can't lock %s", directory.c_str());
      platform::close_file(fd);
      return EXIT_BUSY;
    }
    if (!may_wait_again(attempt, ATTEMPTS)) {
      // A run allowed no wait at all still learns what was busy.
      if (attempt == 1) err_line("Fastecho busy: another tarvik run edits the configuration in %s", directory.c_str());
      break;
    }
    if (attempt == 1) {
      notice.say();
      err_line("Waiting for another tarvik run that edits the configuration in %s", directory.c_str());
    }
    wait_one_second();
  }
  platform::close_file(fd);
  err_line("Can't set febusy semaphore, exiting");
  return EXIT_BUSY;
}

bool edit_lock_held() { return lock_fd >= 0; }

void release_edit_lock() {
  if (lock_fd < 0) return;
  platform::close_file(lock_fd);
  lock_fd = -1;
}
