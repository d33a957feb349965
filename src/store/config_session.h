#pragma once

#include "store/config_store.h"

// One command's use of the configuration. The front makes it with the access
// that its command table gives the command; the command opens the configuration
// through it once its own arguments have passed (a refused argument never waits
// for FastEcho's semaphore), and the front ends it: an edit that changed
// something is saved, everything else released. Whatever way the run leaves the
// command, the destructor releases what is still held.
class ConfigSession {
 public:
  explicit ConfigSession(Access access) : access_(access) {}
  ~ConfigSession();
  ConfigSession(const ConfigSession&) = delete;
  ConfigSession& operator=(const ConfigSession&) = delete;

  // Opens the configuration for the command's access. Returns 0, or the load's
  // exit code after its message.
  int open();
  // Ends the command with its result: for an edit that returned 0 and changed
  // something, the save's result; otherwise the configuration is released and
  // `result` returned.
  int finish(int result);

 private:
  Access access_;
  bool open_ = false;
};
