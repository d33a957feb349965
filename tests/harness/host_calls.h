#pragma once

// What the tests do to set up their cases that each host does its own way: one
// file per host (host_calls_posix.cpp, host_calls_win32.cpp), chosen by CMake
// like the harness's process handling.

#include <memory>
#include <string>

// The id of a process that has ended: started and waited for, so that no
// process of that id runs (until the system hands the id out again).
long ended_process_id();

// Reports the deletions of names in one directory, from the moment it is made
// (inotify on Linux, ReadDirectoryChangesW on Windows).
class DeletionWatch {
 public:
  explicit DeletionWatch(const std::string& dir);
  ~DeletionWatch();
  DeletionWatch(const DeletionWatch&) = delete;
  DeletionWatch& operator=(const DeletionWatch&) = delete;
  // Blocks until `name` is deleted in the directory, or ten seconds passed
  // (false then). False at once when the watch could not be set.
  bool wait_for(const std::string& name);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Puts a pipe holding `text` on standard input (descriptor 0) for the object's
// lifetime. With `writer_stays` (POSIX hosts only) the pipe's writer stays open
// and the pipe does not block: once the text is read, the next read fails at
// once with EAGAIN (a producer that stalls) instead of waiting or reaching the end.
class StdinPipe {
 public:
  StdinPipe(const std::string& text, bool writer_stays);
  ~StdinPipe();
  StdinPipe(const StdinPipe&) = delete;
  StdinPipe& operator=(const StdinPipe&) = delete;

 private:
  int saved_ = -1;
  int writer_ = -1;
};
// True while descriptor 0 is open.
bool stdin_open();

// Gives a file another owner and group; false where the process may not (only
// the superuser may give a file away) or the host has no owners of the POSIX
// kind (Windows).
bool set_file_owner(const std::string& path, long owner, long group);
// The owner and group of a file; false where the host has none.
bool file_owner(const std::string& path, long& owner, long& group);
