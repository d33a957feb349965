// Swapping fastecho.cfg and fastecho.bak for undo, without a moment in which
// FastEcho would find no configuration or half of one.
#include "store/backup_swap.h"

#include "base/exit_codes.h"
#include "base/message.h"
#include "platform/platform.h"
#include "store/config_check.h"
#include "store/config_image.h"
#include "store/config_path.h"
#include "store/image_size.h"

#include <string>

namespace {

// A copy of the loaded (and unchanged) configuration under `path`, written,
// synced and closed, with the permissions and owner of the file it copies.
// Returns 0, or -1 with the error; a partial copy is removed.
int write_copy(const std::string& path, int& error) {
  const ConfigImage& image = config_image();
  platform::FileOwnership ownership;
  if (image.config_fd < 0 || platform::file_ownership(image.config_fd, ownership) != 0)
    ownership = platform::FileOwnership{};
  const int fd = platform::create_exclusive(path.c_str());
  if (fd < 0) {
    error = platform::last_error();
    return -1;
  }
  platform::apply_ownership(fd, ownership);
  const size_t length = configured_length(image);
  const int64_t written = platform::write_fully(fd, image.data.data(), length);
  bool ok = written >= 0 && static_cast<uint64_t>(written) == length;
  if (ok) ok = platform::sync_file(fd) == 0;
  if (!ok) error = platform::last_error();
  if (platform::close_file(fd) != 0 && ok) {
    error = platform::last_error();
    ok = false;
  }
  if (ok) return 0;
  platform::remove_file(path.c_str());
  return -1;
}

// Gives the current configuration the name `staged` too: a hard link, or a
// copy on a file system without them. Returns 0, or -1 with the error.
int stage_current(const std::string& config, const std::string& staged, int& error) {
  if (platform::link_file(config.c_str(), staged.c_str()) == 0) return 0;
  error = platform::last_error();
  if (!platform::is_no_hard_link_error(error)) return -1;
  return write_copy(staged, error);
}

}  // namespace

int check_backup() {
  const std::string backup = sibling_of(edit_target_path(), "bak");
  if (!platform::file_exists(backup.c_str())) {
    err_line("Nothing to undo: %s does not exist", backup.c_str());
    return EXIT_REFUSED;
  }
  const int fd = platform::open_read_only(backup.c_str());
  if (fd < 0) {
    err_sys(platform::last_error(), "Can't open %s", backup.c_str());
    return EXIT_REFUSED;
  }
  const int result = check_config_file(fd, backup.c_str());
  platform::close_file(fd);
  // The load's messages do not say which file they are about.
  if (result != 0) err_line("Can't undo: %s would not load", backup.c_str());
  return result;
}

int swap_with_backup() {
  const std::string config = edit_target_path();
  const std::string backup = sibling_of(config, "bak");
  const std::string staged = sibling_of(config, "prv");

  // A staged backup can only be left by an interrupted run: this run holds
  // the edit lock, so no live run of ours is making one.
  if (platform::file_exists(staged.c_str())) platform::remove_file(staged.c_str());

  // Between the rename that puts the backup in place and the one that names
  // the old file fastecho.bak, a break would leave no fastecho.bak.
  platform::BreakGuard hold;
  int error = 0;
  if (stage_current(config, staged, error) != 0) {
    err_sys(error, "Can't keep %s as %s", config.c_str(), staged.c_str());
    return EXIT_BAD_CONFIG;
  }
  // The one step that changes what FastEcho reads, and it is atomic: before
  // it the current configuration, after it the backup.
  if (platform::rename_file(backup.c_str(), config.c_str()) != 0) {
    err_sys(platform::last_error(), "Can't rename %s to %s", backup.c_str(), config.c_str());
    platform::remove_file(staged.c_str());
    return EXIT_BAD_CONFIG;
  }
  hold.hold_until_exit();

  if (platform::rename_file(staged.c_str(), backup.c_str()) != 0) {
    err_sys(platform::last_error(), "Can't rename %s to %s", staged.c_str(), backup.c_str());
    err_line("The configuration that was replaced is in %s", staged.c_str());
  }
  const std::string directory = directory_name(config);
  if (platform::sync_directory(directory.c_str()) != 0)
    err_sys(platform::last_error(), "Can't sync directory %s", directory.c_str());
  return EXIT_OK;
}
