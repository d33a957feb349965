// The scoped use of the configuration by one command.
#include "store/config_session.h"

#include "base/exit_codes.h"

ConfigSession::~ConfigSession() {
  if (open_) release_config();
}

int ConfigSession::open() {
  const int result = open_config(access_);
  open_ = result == 0;
  return result;
}

int ConfigSession::finish(int result) {
  if (!open_) return result;
  open_ = false;
  if (result == EXIT_OK && access_ == Access::edit && config_changed()) return save_config();
  release_config();
  return result;
}
