// FastEcho's busy semaphore, taken by every editing command before it changes
// the configuration, and the $[NAME] references of the semaphore directory.
#include "store/busy_semaphore.h"

#include "base/ascii.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "platform/platform.h"
#include "store/config_path.h"
#include "store/config_store.h"
#include "store/host_path.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Twenty minutes, one attempt a second: long enough for a tosser run to end.
constexpr int ATTEMPTS = 1200;

// FastEcho, fesetup and this tool each name their semaphore FEBUSY.<task>; any
// file whose name begins so, whatever the case, means one of them is working.
constexpr std::string_view BUSY_PREFIX = "febusy.";

// This run's semaphore file. The break handler reads both inside the signal,
// so the path is a fixed buffer, filled in before the file is created and left
// as it is while `own_fd` is open.
char own_path[PATH_MAX_CHARS + 1];
volatile std::sig_atomic_t own_fd = -1;

bool release_registered = false;

void release_at_exit() { release_config(); }

// Closes and deletes the own file. Breaks wait meanwhile: a handler that ran
// between the removal and the clearing of `own_fd` would remove the path once
// more, and by then it may name another run's freshly created file.
void drop_own_file() {
  if (own_fd < 0) return;
  platform::hold_breaks();
  platform::close_file(own_fd);
  platform::remove_file(own_path);
  own_fd = -1;
  platform::allow_breaks();
}

// Creates the own file exclusively: the creation itself excludes every program
// that uses the same task number. Breaks wait meanwhile, so that a file that was
// created is always known to the handler.
bool create_own_file() {
  platform::hold_breaks();
  const int fd = platform::create_exclusive(own_path);
  own_fd = fd;
  platform::allow_breaks();
  return fd >= 0;
}

// True when the directory holds another program's semaphore. On a file system
// that tells letter cases apart only the very name this run created is its own:
// febusy.0 beside our FEBUSY.0 belongs to someone else. A directory that cannot
// be listed shows no one.
bool other_program_busy(const std::string& directory, std::string_view own_name) {
  std::vector<std::string> names;
  if (platform::list_directory(directory.c_str(), names) != 0) return false;
  for (const std::string& name : names) {
    if (name == own_name) continue;
    if (starts_with_ignore_case(name, BUSY_PREFIX)) return true;
  }
  return false;
}

// Builds the path of the own semaphore file from the configured directory.
// Returns 0, or 1 after the message when the path cannot be used.
int build_own_path(const char* semaphore_dir, std::string& path) {
  std::string dir = semaphore_dir;
  expand_env_refs(dir);

  std::string missing_variable;
  if (!map_host_path(dir, MissingDirs::keep, path, missing_variable)) {
    err_line("Can't map semaphore directory %s: set %s to the directory of drive %c:!", dir.c_str(),
             missing_variable.c_str(), missing_variable.back());
    return EXIT_REFUSED;
  }
  if (path.empty() || path.back() != '/') path += '/';
  path += "FEBUSY.";
  const char* task = platform::env_value("TASK");
  path += task != nullptr ? task : "0";

  // Cutting the path short would name another file, one that FastEcho never
  // looks for.
  if (path.size() > PATH_MAX_CHARS) {
    err_line("Semaphore path %s is longer than %zu characters!", path.c_str(), PATH_MAX_CHARS);
    return EXIT_REFUSED;
  }
  return 0;
}

}  // namespace

int take_busy_semaphore(const char* semaphore_dir) {
  if (semaphore_dir == nullptr || *semaphore_dir == '\0') return 0;

  std::string path;
  const int built = build_own_path(semaphore_dir, path);
  if (built != 0) return built;
  std::memcpy(own_path, path.c_str(), path.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);

  const size_t last_slash = path.rfind('/');
  const std::string directory = path.substr(0, last_slash + 1);
  const std::string_view own_name = std::string_view(path).substr(last_slash + 1);

  bool held = false;
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    if (!create_own_file()) {
      // The own name exists (a run with the same task) or the directory is
      // missing or closed to us: busy either way.
      if (attempt == 0) err_line("Fastecho busy, waiting...");
    } else {
      if (!release_registered) {
        platform::at_process_exit(release_at_exit);
        release_registered = true;
      }
      if (other_program_busy(directory, own_name)) {
        // Step back, so that two programs that came in the same second do not
        // hold each other off for good.
        drop_own_file();
        if (attempt == 0) err_line("Fastecho busy, waiting...");
      } else {
        held = true;
      }
    }
    if (held) break;
    // The wait may last minutes; what the command printed so far should show.
    if (attempt == 0) flush_output();
    platform::sleep_one_second();
  }
  if (!held) {
    err_line("Can't set febusy semaphore, exiting");
    return EXIT_BUSY;
  }
  return 0;
}

bool semaphore_held() { return own_fd >= 0; }

bool semaphore_path_set() { return own_path[0] != '\0'; }

void release_semaphore() {
  drop_own_file();
  own_path[0] = '\0';
}

void release_semaphore_on_break() {
  if (own_fd >= 0) {
    platform::raw_close(own_fd);
    platform::raw_remove(own_path);
    own_fd = -1;
  }
  own_path[0] = '\0';
}

void expand_env_refs(std::string& text) {
  size_t scan = 0;
  for (;;) {
    const size_t start = text.find("$[", scan);
    if (start == std::string::npos) return;
    const size_t close = text.find(']', start + 2);
    if (close == std::string::npos) return;
    const std::string name = text.substr(start + 2, close - start - 2);
    const char* value = platform::env_value(name.c_str());
    const std::string_view replacement = value != nullptr ? value : "";
    text.replace(start, close + 1 - start, replacement);
    // The value is never scanned itself: a "$[" inside it is meant literally.
    // A removed reference leaves the scan where it began, on the text that
    // moved into its place.
    scan = start + replacement.size();
  }
}
