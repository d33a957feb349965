#pragma once

#include <string>

// What a run must undo however it ends, held in one place: the open
// configuration, this run's FastEcho busy semaphore file, and a new
// configuration file that a save has not yet put in place. The code that makes
// each registers it here and takes it back once it is undone itself; the break
// handler and the end of the process undo what is still registered. The state
// is read inside a signal, so it is kept in fixed buffers and flags.

// The configuration file open_config opened (-1: none).
void register_config_fd(int fd);

// This run's semaphore file, open as `fd`. Returns false (nothing registered)
// when the path does not fit the buffer.
bool register_semaphore_file(const std::string& path, int fd);
void unregister_semaphore_file();
// The registered semaphore file's handle (-1 when none).
int registered_semaphore_fd();

// A new configuration file being written. Returns false when the path does
// not fit the buffer.
bool register_new_file(const std::string& path);
void unregister_new_file();

// The break handler's cleanup, with signal-safe calls only: closes the
// configuration, removes the semaphore file and the new file.
void clean_up_on_break();
