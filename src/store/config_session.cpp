// The scoped use of the configuration by one command.
#include "store/config_session.h"

#include "base/exit_codes.h"
#include "base/message.h"

ConfigSession::~ConfigSession() {
  if (open_) release_config();
}

int ConfigSession::open() {
  // A dry run reads the file as a report does: it neither waits for nor holds
  // anything that FastEcho or another run of ours would have to wait for.
  const int result = dry_run() ? open_config_for_dry_run(location_) : open_config(location_, access_);
  open_ = result == 0;
  return result;
}

int ConfigSession::finish(int result) {
  const bool was_open = open_;
  open_ = false;
  // A read that failed has ended the command where it stood: nothing is
  // saved, and the run ends with the failure.
  if (store_failure() != 0) {
    if (was_open) release_config();
    return store_failure();
  }
  if (dry_run()) {
    if (result == EXIT_OK && was_open && config_to_save()) result = probe_save();
    if (was_open) release_config();
    // Every dry run of an edit ends with it, whether the command would have
    // changed something, found nothing to change or refused: a script never
    // has to guess whether the file was touched.
    err_line("Dry run: nothing was written");
    return result;
  }
  if (!was_open) return result;
  if (result == EXIT_OK && access_ == Access::edit && config_to_save()) {
    result = save_config();
    if (store_failure() != 0) result = store_failure();
  }
  // Once, after the save, however it went: the save's messages are out, and
  // no fastecho.new of this run is left for FastEcho to find.
  release_config();
  return result;
}
