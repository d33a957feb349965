// What a dry run checks in place of the save: the places the save would write.
#include "store/config_store.h"

#include "base/exit_codes.h"
#include "base/message.h"
#include "platform/platform.h"
#include "store/config_path.h"
#include "store/store_backend.h"

#include <cerrno>
#include <string>

int write_pending_config(int fd) {
  int error = 0;
  const int written = write_config(fd, error);
  if (written == 0) return 0;
  if (written != STORE_WRITE_REPORTED) err_sys(error, "Can't write the changed configuration for the dry run");
  return EXIT_REFUSED;
}

int probe_save() {
  const std::string config = edit_target_path();
  const std::string new_path = sibling_of(config, "new");
  const int error = platform::write_access_error(directory_name(config).c_str());
  if (error != 0) {
    err_sys(error, "Can't create %s", new_path.c_str());
    return store_save_failure();
  }
  // The new configuration would be in place by then: the real save only
  // warns, and so does its dry run, with the same words.
  const std::string backup = sibling_of(config, "bak");
  if (platform::is_directory(backup.c_str())) {
    err_sys(EISDIR, "Can't replace the backup %s", backup.c_str());
    err_line("The previous configuration is in %s", sibling_of(config, "prv").c_str());
  }
  return 0;
}
