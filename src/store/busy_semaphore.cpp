// FastEcho's busy semaphore, taken by every editing command before it changes
// the configuration, and the $[NAME] references of the semaphore directory.
#include "store/busy_semaphore.h"

#include "base/ascii.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "platform/platform.h"
#include "store/config_path.h"
#include "store/edit_lock.h"
#include "store/host_path.h"
#include "store/run_cleanup.h"
#include "store/wait_limit.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

// Twenty minutes, one attempt a second: long enough for a tosser run to end.
// A run given a limit of its own waits as long as that allows instead.
constexpr int ATTEMPTS = 1200;

// FastEcho, fesetup and this tool each name their semaphore FEBUSY.<task>; any
// file whose name begins so, whatever the case, means one of them is working.
constexpr std::string_view BUSY_PREFIX = "febusy.";

// What this tool writes into its own semaphore file, so that a later run can
// tell a file whose writer has died from a working one:
//   tarvik <process id> <host name>
// FastEcho looks only at the file's existence.
constexpr std::string_view OWNER_PROGRAM = "tarvik";
constexpr size_t OWNER_TEXT_MAX = 300;

// TASK becomes a file name extension: one to three letters or digits.
constexpr size_t TASK_MAX = 3;

// This run's semaphore path, from the moment it is built until the release.
// Once the file exists it is registered with the run's cleanup, which removes
// it on a break or at an unexpected exit.
std::string own_path;

// Closes and deletes the own file. Breaks wait meanwhile: a handler that ran
// between the removal and the unregistering would remove the path once
// more, and by then it may name another run's freshly created file. A file that
// stays would block FastEcho, so a failed removal is reported.
void drop_own_file() {
  const int fd = registered_semaphore_fd();
  if (fd < 0) return;
  platform::BreakGuard hold;
  platform::close_file(fd);
  if (platform::remove_file(own_path.c_str()) != 0)
    err_sys(platform::last_error(), "Can't remove semaphore %s, it blocks FastEcho", own_path.c_str());
  unregister_semaphore_file();
}

// Who holds the file, so that a later run can tell a file whose writer has
// died from a working one.
std::string owner_text() {
  std::string host;
  if (!platform::host_name(host)) host = "?";
  std::string text(OWNER_PROGRAM);
  text += ' ';
  text += std::to_string(platform::process_id());
  text += ' ';
  text += host;
  text += '\n';
  return text;
}

// Creates the own file exclusively, with its owner line already in it (a run
// killed in between must not leave an empty file, which would look like
// FastEcho's own): the creation itself excludes every program that uses the
// same task number. Breaks wait meanwhile, so that a file that was created is
// always known to the handler. Returns 0, or the error.
int create_own_file(const std::string& owner) {
  platform::BreakGuard hold;
  const int fd = platform::create_exclusive_with(own_path.c_str(), owner.data(), owner.size());
  if (fd < 0) return platform::last_error();
  // The path's length was checked when it was built, so it fits.
  register_semaphore_file(own_path, fd);
  return 0;
}

// The writer of a semaphore file, when this tool made it.
struct Owner {
  long pid = 0;
  std::string host;
};

// Reads a semaphore file's owner line; false for an empty file, another
// program's file, or one that cannot be read.
bool read_owner(const std::string& path, Owner& owner) {
  // A creation that failed although no file is there has nothing to read.
  if (!platform::file_exists(path.c_str())) return false;
  const int fd = platform::open_read_only(path.c_str());
  if (fd < 0) return false;
  char buffer[OWNER_TEXT_MAX];
  const int64_t got = platform::read_fully(fd, buffer, sizeof buffer);
  platform::close_file(fd);
  if (got <= 0 || static_cast<size_t>(got) >= sizeof buffer) return false;
  std::string_view text(buffer, static_cast<size_t>(got));
  if (text.back() != '\n') return false;
  text.remove_suffix(1);
  if (!text.starts_with(OWNER_PROGRAM) || text.size() <= OWNER_PROGRAM.size() ||
      text[OWNER_PROGRAM.size()] != ' ')
    return false;
  text.remove_prefix(OWNER_PROGRAM.size() + 1);
  long pid = 0;
  size_t digits = 0;
  while (digits < text.size() && is_digit(text[digits]) && digits < 10) {
    pid = pid * 10 + (text[digits] - '0');
    ++digits;
  }
  if (digits == 0 || digits >= text.size() || text[digits] != ' ') return false;
  text.remove_prefix(digits + 1);
  if (text.empty()) return false;
  owner.pid = pid;
  owner.host = std::string(text);
  return true;
}

// True when the file was made by this tool on this host by a process that no
// longer exists. Another host's processes cannot be asked, so its files stay.
bool left_by_dead_run(const std::string& path, Owner& owner) {
  if (!read_owner(path, owner)) return false;
  std::string host;
  if (!platform::host_name(host) || host != owner.host) return false;
  return owner.pid != platform::process_id() && !platform::process_exists(owner.pid);
}

// The file that blocks, its age and, when this tool made it, by whom: so that
// a sysop can tell a stale file from a working tosser.
std::string blocker_text(const std::string& path) {
  const int64_t age = platform::file_age_seconds(path.c_str());
  if (age < 0) return path;
  std::string text = path + ", made " + age_text(age) + " ago";
  Owner owner;
  if (read_owner(path, owner))
    text += " by tarvik process " + std::to_string(owner.pid) + " on " + owner.host;
  return text;
}

// Removes a semaphore file that a dead run of this tool left. Only a run that
// holds the edit lock does so, so two runs never both take the same file for
// left over; the process check keeps the file of a live run that edits another
// configuration with the same semaphore directory. True when the file went.
bool remove_if_stale(const std::string& path) {
  if (!edit_lock_held()) return false;
  Owner owner;
  if (!left_by_dead_run(path, owner)) return false;
  if (platform::remove_file(path.c_str()) != 0) return false;
  err_line("Removed semaphore %s left by tarvik process %ld, which no longer runs", path.c_str(), owner.pid);
  return true;
}

// The path of another program's semaphore file in the directory, or "" when
// there is none. On a file system that tells letter cases apart only the very
// name this run created is its own: febusy.0 beside our FEBUSY.0 belongs to
// someone else. A directory that cannot be listed shows no one.
std::string other_program_busy(const std::string& directory, std::string_view own_name) {
  std::vector<std::string> names;
  if (platform::list_directory(directory.c_str(), names) != 0) return std::string();
  for (const std::string& name : names) {
    if (name == own_name) continue;
    if (starts_with_ignore_case(name, BUSY_PREFIX)) return directory + name;
  }
  return std::string();
}

// TASK as the semaphore's extension: "0" when unset. Returns false after the
// message when it is no DOS extension (a "/" or ".." would lead the path
// elsewhere).
bool task_extension(std::string& out) {
  const char* task = platform::env_value("TASK");
  if (task == nullptr) {
    out = "0";
    return true;
  }
  const std::string_view text(task);
  bool valid = !text.empty() && text.size() <= TASK_MAX;
  for (const char c : text)
    if (!is_digit(c) && !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) valid = false;
  if (!valid) {
    err_line("Invalid TASK %s: it must be one to three letters or digits!", task);
    return false;
  }
  out = text;
  return true;
}

// Builds the path of the own semaphore file from the configured directory.
// Returns 0, or 1 after the message when the path cannot be used.
int build_own_path(const char* semaphore_dir, std::string& path) {
  std::string task;
  if (!task_extension(task)) return EXIT_REFUSED;

  std::string dir = semaphore_dir;
  expand_env_refs(dir);

  std::string missing_variable;
  if (!map_host_path(dir, MissingDirs::keep, path, missing_variable)) {
    err_line("Can't map semaphore directory %s: set %s to the directory of drive %c:!", dir.c_str(),
             missing_variable.c_str(), missing_variable.back());
    return EXIT_REFUSED;
  }
  if (path.empty() || !is_separator(path.back())) path += platform::DIR_SEPARATOR;
  path += "FEBUSY.";
  path += task;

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
  BusyNotice notice;
  return take_busy_semaphore(semaphore_dir, notice);
}

int take_busy_semaphore(const char* semaphore_dir, BusyNotice& notice) {
  if (semaphore_dir == nullptr || *semaphore_dir == '\0') return 0;

  std::string path;
  const int built = build_own_path(semaphore_dir, path);
  if (built != 0) return built;
  own_path = path;

  const size_t last_slash = path.find_last_of(platform::DIR_SEPARATORS);
  const std::string directory = path.substr(0, last_slash + 1);
  const std::string_view own_name = std::string_view(path).substr(last_slash + 1);

  const std::string owner = owner_text();
  bool blocker_named = false;
  for (int attempt = 1;; ++attempt) {
    std::string blocker;
    const int error = create_own_file(owner);
    if (error != 0) {
      // Only the own name existing is waited out; a missing or read-only
      // directory would keep the run waiting twenty minutes for nothing.
      if (!platform::is_create_wait_error(error)) {
        err_sys(error, "Can't create semaphore %s", own_path.c_str());
        own_path.clear();
        return EXIT_BUSY;
      }
      blocker = path;
    } else {
      blocker = other_program_busy(directory, own_name);
      // Step back, so that two programs that came in the same second do not
      // hold each other off for good.
      if (!blocker.empty()) drop_own_file();
    }
    if (blocker.empty()) return 0;
    // A left-over file of ours goes at once, and the attempt is made again.
    if (remove_if_stale(blocker)) continue;
    if (!may_wait_again(attempt, ATTEMPTS)) {
      // A run left no time to wait (a limit of 0, or a lock that took it all)
      // still learns what was busy.
      if (!blocker_named) err_line("Fastecho busy: %s", blocker_text(blocker).c_str());
      break;
    }
    notice.say();
    if (!blocker_named) err_line("Waiting for %s", blocker_text(blocker).c_str());
    blocker_named = true;
    wait_one_second();
  }
  err_line("Can't set febusy semaphore, exiting");
  return EXIT_BUSY;
}

std::string age_text(int64_t seconds) {
  int64_t amount = seconds;
  const char* unit = seconds == 1 ? "second" : "seconds";
  if (seconds >= 2 * 86400) {
    amount = seconds / 86400;
    unit = "days";
  } else if (seconds >= 2 * 3600) {
    amount = seconds / 3600;
    unit = "hours";
  } else if (seconds >= 2 * 60) {
    amount = seconds / 60;
    unit = "minutes";
  }
  return std::to_string(amount) + " " + unit;
}

int probe_busy_semaphore(const char* semaphore_dir) {
  if (semaphore_dir == nullptr || *semaphore_dir == '\0') return 0;
  std::string path;
  const int built = build_own_path(semaphore_dir, path);
  if (built != 0) return built;
  const size_t last_slash = path.find_last_of(platform::DIR_SEPARATORS);
  const std::string directory = last_slash == 0 ? path.substr(0, 1) : path.substr(0, last_slash);
  const int error = platform::write_access_error(directory.c_str());
  if (error != 0) {
    err_sys(error, "Can't create semaphore %s", path.c_str());
    return EXIT_BUSY;
  }
  return 0;
}

bool semaphore_held() { return registered_semaphore_fd() >= 0; }

bool semaphore_path_set() { return !own_path.empty(); }

void release_semaphore() {
  drop_own_file();
  own_path.clear();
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
