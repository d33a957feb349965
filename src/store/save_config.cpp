// Writes the changed configuration back, keeping the previous one as fastecho.bak.
#include "store/config_store.h"

#include "base/exit_codes.h"
#include "base/message.h"
#include "platform/platform.h"
#include "store/backup_swap.h"
#include "store/config_path.h"
#include "store/new_file.h"
#include "store/store_backend.h"

#include <string>

// The whole new configuration goes to fastecho.new first, is flushed to disk
// and only then replaces fastecho.cfg with one rename, so that FastEcho (or a crash, a full
// disk or a break) never finds a partial or missing configuration. Where the
// file system has hard links the backup is made as a second name of the old
// file, and fastecho.cfg exists at every moment of the save. The old file first
// takes the name fastecho.prv and becomes fastecho.bak, in one rename over the
// older backup, only once the new configuration is in place.

namespace {

constexpr int RENAME_ATTEMPTS = 10;

// Moves a file to another name, waiting while another program holds it (ten
// attempts one second apart, "Config locked, waiting..." at the first). Returns
// 0, or -1 with the error of the last attempt: the messages and waits in
// between may change the system's error code. The caller reports the failure,
// once.
int rename_retrying(const char* from, const char* to, int& error) {
  for (int attempt = 1;; ++attempt) {
    if (platform::rename_file(from, to) == 0) return 0;
    error = platform::last_error();
    // A missing source or a read-only disk is not going to change by waiting;
    // only another program holding the file (a sharing violation on FastEcho's
    // platforms) is waited out.
    if (!platform::is_rename_wait_error(error)) return -1;
    if (attempt == 1) {
      err_line("Config locked, waiting...");
      flush_output();
    }
    platform::sleep_one_second();
    if (attempt == RENAME_ATTEMPTS) return -1;
  }
}

// Gives the old file the name of the coming backup: a second name (hard link)
// beside fastecho.cfg, or where the file system has none, the old file itself
// moved aside (`moved` is set then). Returns 0, or -1 with the error.
int stage_backup(const char* config, const char* staged, bool& moved, int& error) {
  moved = false;
  if (platform::link_file(config, staged) == 0) return 0;
  error = platform::last_error();
  // Only a file system without hard links makes the old file move aside.
  if (!platform::is_no_hard_link_error(error)) return -1;
  if (rename_retrying(config, staged, error) != 0) return -1;
  moved = true;
  return 0;
}

// Removes a file that only an interrupted run can have left: this run holds
// the edit lock, so no live run of ours is writing it.
void remove_left_over(const std::string& path) {
  if (platform::file_exists(path.c_str())) platform::remove_file(path.c_str());
}

}  // namespace

int save_config() {
  // Through a symbolic link named fastecho.cfg the file it names is edited,
  // and the link stays as it is.
  const std::string config = edit_target_path();
  const std::string backup = sibling_of(config, "bak");
  const std::string new_path = sibling_of(config, "new");
  // The old file under its coming backup name: the previous fastecho.bak stays
  // until the new backup exists, so a failed save never costs it.
  const std::string staged = sibling_of(config, "prv");

  // The flush and the renames may take seconds, and a break meanwhile ends the
  // process without emptying the output buffer: the lines that say what was
  // changed go out first.
  flush_output();

  // FastEcho and its setup program may run as another user or group than the
  // sysop's batch job: the new file takes over the old one's permissions.
  platform::FileOwnership ownership;
  const int config_fd = loaded_config_fd();
  if (config_fd < 0 || platform::file_ownership(config_fd, ownership) != 0) ownership = platform::FileOwnership{};

  // A fastecho.new left by an interrupted run is never trusted. A run ended
  // between its two renames left the file it replaced as fastecho.prv: that
  // becomes fastecho.bak now, so that the backup is the configuration before
  // the last change even if this save fails. Where fastecho.bak refuses to be
  // replaced, this save's own rotation meets the same refusal and says so;
  // the file makes room for this save's staged backup.
  remove_left_over(new_path);
  int error = 0;
  if (finish_interrupted_rotation(error) != 0) remove_left_over(staged);

  // From here on the new file is removed whatever way the save leaves, unless
  // it took fastecho.cfg's place.
  NewFile made(new_path);
  const int created = made.create(ownership, error);
  if (created > 0) {
    err_line("Can't create %s: the path is too long!", new_path.c_str());
    return store_save_failure();
  }
  if (created < 0) {
    err_sys(error, "Can't create %s", new_path.c_str());
    return store_save_failure();
  }
  const int written = write_config(made.fd(), error);
  if (written != 0 || made.close_durably(error) != 0) {
    if (written != STORE_WRITE_REPORTED) err_sys(error, "Can't write to %s", new_path.c_str());
    return store_save_failure();
  }
  // The old file was read to the end of the new one (the streaming store
  // copies from it); it is closed before it is renamed.
  close_loaded_config();

  // From here on a break would find the files half rotated: with the old file
  // moved aside, no fastecho.cfg at all. The break waits until the rotation
  // is done or undone.
  platform::BreakGuard hold;
  bool moved = false;
  if (stage_backup(config.c_str(), staged.c_str(), moved, error) != 0) {
    err_sys(error, "Can't rename %s to .bak", config_path().c_str());
    return store_save_failure();
  }
  if (rename_retrying(new_path.c_str(), config.c_str(), error) != 0) {
    err_sys(error, "Can't rename %s to .cfg", new_path.c_str());
    if (!moved) {
      platform::remove_file(staged.c_str());
    } else if (rename_retrying(staged.c_str(), config.c_str(), error) != 0) {
      err_sys(error, "Can't put the previous configuration back from %s to %s", staged.c_str(), config.c_str());
      err_line("The previous configuration is in %s", staged.c_str());
    }
    return store_save_failure();
  }
  made.commit();
  // The new configuration is in place: the command has done its work, and a
  // break now would report a failure for a change that was made (and a robot
  // would make it twice). The breaks stay held until the process ends.
  hold.hold_until_exit();

  if (rename_retrying(staged.c_str(), backup.c_str(), error) != 0) {
    err_sys(error, "Can't replace the backup %s", backup.c_str());
    err_line("The previous configuration is in %s", staged.c_str());
  }

  // The rename itself is only durable once the directory is on disk. The new
  // configuration is in place either way, so a failure here is not a failed save.
  const std::string directory = directory_name(config);
  if (platform::sync_directory(directory.c_str()) != 0)
    err_sys(platform::last_error(), "Can't sync directory %s", directory.c_str());
  return EXIT_OK;
}
