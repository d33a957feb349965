// Opening fastecho.cfg for a command: waiting for a file another program
// holds, the edit lock and FastEcho's busy semaphore for edits, and reading the
// file again once they are held; the run's single cleanup.
#include "store/config_store.h"

#include "base/bytes.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "platform/platform.h"
#include "store/busy_semaphore.h"
#include "store/config_path.h"
#include "store/edit_lock.h"
#include "store/layout.h"
#include "store/run_cleanup.h"
#include "store/store_backend.h"

#include <string>

namespace {

// FastEcho and its setup program hold the file for a moment while they write
// it; ten attempts a second apart outlast that.
constexpr int OPEN_ATTEMPTS = 10;

int config_fd = -1;
// Where the configuration was opened: handed to open_config by the command's
// session, kept while the file is open.
ConfigLocation opened;

const char* path_text() { return opened.path.c_str(); }

// The exit code of a read that failed once the file was loaded; it holds for
// the rest of the run.
int run_failure = 0;

void set_config_fd(int fd) {
  config_fd = fd;
  register_config_fd(fd);
}

void close_config_fd() {
  if (config_fd >= 0) platform::close_file(config_fd);
  set_config_fd(-1);
}

// Opens config_path (for reading only when `read_only`), waiting while another
// program holds the file. Returns the handle, or -1 after the message.
int open_waiting(bool read_only) {
  for (int attempt = 1;; ++attempt) {
    int fd = read_only ? platform::open_read_only(path_text()) : platform::open_existing(path_text());
    if (fd >= 0) return fd;
    int error = platform::last_error();
    // Only what another program can cause and undo is waited out; a missing
    // file or a denied permission ends the run at once.
    if (!platform::is_open_wait_error(error)) {
      err_sys(error, "Can't open %s", path_text());
      if (opened.beside_program && !platform::file_exists(path_text()))
        err_cli("no configuration beside the program; name it with -c PATH or TARVIK_CONFIG");
      return -1;
    }
    if (attempt == 1) {
      err_line("Can't open %s: %s (another copy running?), waiting...", path_text(),
               platform::error_text(error));
      flush_output();
    }
    platform::sleep_one_second();
    if (attempt == OPEN_ATTEMPTS) {
      err_line("Can't open %s, exiting", path_text());
      return -1;
    }
  }
}

// Opens the file once more and reads it again: the run that held the lock or
// the semaphore may have replaced it meanwhile, by renaming a new file onto it,
// so a handle taken before could still show the old one. Returns 0, or the
// exit code after the message (the configuration is released then).
int open_again_and_load() {
  close_config_fd();
  store_forget();
  set_config_fd(platform::open_existing(path_text()));
  if (config_fd < 0) {
    err_sys(platform::last_error(), "Can't open %s", path_text());
    release_config();
    return EXIT_REFUSED;
  }
  const int result = store_load(config_fd);
  if (result != 0) release_config();
  return result;
}

// FastEcho's semaphore directory, read up to its NUL and never into the
// fields that follow it.
std::string semaphore_dir() {
  return std::string(field_text(store_header() + HDR_SEMAPHORE_DIR, HDR_SEMAPHORE_DIR_END - HDR_SEMAPHORE_DIR));
}

}  // namespace

int loaded_config_fd() { return config_fd; }

const std::string& config_path() { return opened.path; }

void fail_run(int exit_code) {
  if (run_failure != 0) return;
  run_failure = exit_code;
  end_output();
}

int store_failure() { return run_failure; }

int open_config(const ConfigLocation& location, Access access) {
  const bool report = access == Access::report;
  opened = location;
  close_config_fd();
  store_forget();

  // A report only reads: a user who may read fastecho.cfg but not write it can
  // still run check and list.
  set_config_fd(open_waiting(report));
  if (config_fd < 0) return EXIT_REFUSED;
  if (report) {
    const int result = store_load(config_fd);
    if (result != 0) close_config_fd();
    return result;
  }

  // Editing runs of this tool take turns, whatever FastEcho's semaphore
  // setting. The file is read again once the lock is held, so it is not kept
  // open meanwhile: on Windows an open file cannot be replaced, and a waiting
  // run would make the save of the run it waits for fail.
  close_config_fd();
  BusyNotice notice;
  const int locked = take_edit_lock(directory_name(edit_target_path()), notice);
  if (locked != 0) return locked;
  int result = open_again_and_load();
  if (result != 0) return result;

  const std::string busy_dir = semaphore_dir();
  if (busy_dir.empty()) return 0;  // FastEcho set up without a busy semaphore

  // Until the semaphore is ours, FastEcho may rewrite the file (and does, if
  // we have to wait): what was read before is stale, and saving it would undo
  // its change. So the file is closed while the semaphore is taken and read
  // again once nobody else writes it.
  close_config_fd();
  result = take_busy_semaphore(busy_dir.c_str(), notice);
  if (result != 0) {
    release_config();
    return result;
  }
  return open_again_and_load();
}

int open_config_for_dry_run(const ConfigLocation& location) {
  const int result = open_config(location, Access::report);
  if (result != 0) return result;
  // The edit opens the file for writing: so does its dry run, for a moment,
  // so that a user who may only read the file learns it from the dry run too.
  const int probe = platform::open_existing(path_text());
  if (probe < 0) {
    err_sys(platform::last_error(), "Can't open %s", path_text());
    close_config_fd();
    return EXIT_REFUSED;
  }
  platform::close_file(probe);
  const int probed = probe_busy_semaphore(semaphore_dir().c_str());
  if (probed != 0) close_config_fd();
  return probed;
}

void close_loaded_config() { close_config_fd(); }

void release_config() {
  // Without the edit lock or a semaphore path there is nothing of this run's to
  // clean up: a reporting command's file is closed by the end of the process.
  if (!semaphore_path_set() && !edit_lock_held()) return;
  close_config_fd();
  release_semaphore();
  // Last: until the semaphore file is gone another run of ours must not take
  // it for left over.
  release_edit_lock();
}

void release_config_on_break() { clean_up_on_break(); }
