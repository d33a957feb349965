// The one place that knows what a break must undo.
#include "store/run_cleanup.h"

#include "platform/platform.h"
#include "store/config_path.h"

#include <atomic>
#include <csignal>
#include <cstring>

namespace {

// A path is filled in before its flag is raised and left alone until the flag
// is lowered again, so the handler never sees half a path.
struct HeldPath {
  char path[PATH_MAX_CHARS + 1] = {};
  volatile std::sig_atomic_t armed = 0;

  bool arm(const std::string& text) {
    if (text.size() > PATH_MAX_CHARS) return false;
    std::memcpy(path, text.c_str(), text.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    armed = 1;
    return true;
  }
  void disarm() {
    armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    path[0] = '\0';
  }
};

volatile std::sig_atomic_t config_fd = -1;
HeldPath semaphore;
volatile std::sig_atomic_t semaphore_fd = -1;
HeldPath new_file;
bool exit_cleanup_registered = false;

// A run that leaves by exit() without releasing (a path the commands never
// take) must not leave FastEcho blocked either.
void clean_up_at_exit() {
  if (!semaphore.armed) return;
  if (semaphore_fd >= 0) platform::close_file(semaphore_fd);
  platform::remove_file(semaphore.path);
  semaphore.disarm();
}

}  // namespace

void register_config_fd(int fd) { config_fd = fd; }

bool register_semaphore_file(const std::string& path, int fd) {
  if (!semaphore.arm(path)) return false;
  semaphore_fd = fd;
  if (!exit_cleanup_registered) {
    platform::at_process_exit(clean_up_at_exit);
    exit_cleanup_registered = true;
  }
  return true;
}

void unregister_semaphore_file() {
  semaphore.disarm();
  semaphore_fd = -1;
}

int registered_semaphore_fd() { return semaphore_fd; }

bool register_new_file(const std::string& path) { return new_file.arm(path); }
void unregister_new_file() { new_file.disarm(); }

void clean_up_on_break() {
  if (config_fd >= 0) platform::raw_close(config_fd);
  if (semaphore.armed) {
    if (semaphore_fd >= 0) platform::raw_close(semaphore_fd);
    platform::raw_remove(semaphore.path);
    semaphore.armed = 0;
  }
  if (new_file.armed) {
    platform::raw_remove(new_file.path);
    new_file.armed = 0;
  }
}
