#pragma once

#include "store/config_store.h"

#include <utility>

// Whether an edit's changes reach the disk. A dry run goes through the whole
// command and prints what it would print, but the configuration is opened as a
// report opens it (no edit lock, no busy semaphore) and nothing is written.
enum class RunMode { normal, dry_run };

// One command's use of the configuration. The front makes it with the access
// that its command table gives the command; the command opens the configuration
// through it once its own arguments have passed (a refused argument never waits
// for FastEcho's semaphore), and the front ends it: an edit that changed
// something is saved, everything else released. Whatever way the run leaves the
// command, the destructor releases what is still held.
class ConfigSession {
 public:
  ConfigSession(ConfigLocation location, Access access, RunMode mode = RunMode::normal)
      : location_(std::move(location)), access_(access), mode_(mode) {}
  ~ConfigSession();
  ConfigSession(const ConfigSession&) = delete;
  ConfigSession& operator=(const ConfigSession&) = delete;

  // Where the configuration lies, as the front found it.
  const ConfigLocation& location() const { return location_; }

  // Opens the configuration for the command's access (for a dry run, as a
  // report). Returns 0, or the load's exit code after its message.
  int open();
  // Ends the command with its result: for an edit that returned 0 and changed
  // something, the save's result; otherwise the configuration is released and
  // `result` returned. A dry run of an edit never saves: it checks where the
  // save would write (failing as the save would), and ends with "Dry run:
  // nothing was written" on standard error.
  int finish(int result);

  // False for a dry run of an edit: the command must then leave the disk alone
  // as well (no message-base directories, no files moved), while printing what
  // it would print.
  bool writes() const { return !dry_run(); }

  RunMode mode() const { return mode_; }

 private:
  bool dry_run() const { return mode_ == RunMode::dry_run && access_ == Access::edit; }

  ConfigLocation location_;
  Access access_;
  RunMode mode_;
  bool open_ = false;
};
