#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The operating-system layer. Every call the program makes to the system goes
// through here, so that another host (Windows) and the fault-injection tests can
// slot in below the program. Calls that fail return -1 (or false / nullptr, as
// stated) and leave the system's error code for last_error().
namespace platform {

// The error code of the last failed call (errno on POSIX hosts).
int last_error();
// The system's text for an error code (strerror on POSIX hosts).
const char* error_text(int error_code);

// Errors that mean "another program holds the file; wait and try again" when a
// file is opened: not found, access denied, temporarily unavailable, busy.
bool is_open_wait_error(int error_code);
// The same for a rename: access denied, temporarily unavailable, busy.
bool is_rename_wait_error(int error_code);
// The error of a write to a pipe or socket whose reader has gone away.
bool is_broken_pipe_error(int error_code);
// Errors with which a file system without hard links (FAT, some network
// shares) refuses to make one.
bool is_no_hard_link_error(int error_code);
// The error code for a read that ended before the length the file reported.
int short_read_error();
// The error code for a file that is in the way (an existing file).
int exists_error();

// --- files -----------------------------------------------------------------
// Opens an existing file for reading and writing, in binary mode; never creates.
int open_existing(const char* path);
// Creates a file for reading and writing that must not exist yet, with
// permission for the owner to read and write (0600).
int create_exclusive(const char* path);
// The length of an open file in bytes, or -1.
int64_t file_length(int fd);
// Reads up to `size` bytes, looping over short reads; returns the bytes read
// (fewer at the end of the file) or -1.
int64_t read_fully(int fd, void* buffer, size_t size);
// Writes `size` bytes, looping over short writes; returns the bytes written
// (fewer when the system stopped accepting them, with its error) or -1.
int64_t write_fully(int fd, const void* buffer, size_t size);
int sync_file(int fd);
int close_file(int fd);
// The permission bits, owner and group of an open file, or -1.
struct FileOwnership {
  unsigned mode = 0600;
  long owner = -1;
  long group = -1;
};
int file_ownership(int fd, FileOwnership& out);
// Gives a file the permission bits, and where the process may, the owner and
// group of another; failing to change the owner is not an error.
int apply_ownership(int fd, const FileOwnership& ownership);

int rename_file(const char* from, const char* to);
// A second name for an existing file (a hard link); fails where the file system
// has none.
int link_file(const char* existing, const char* new_name);
int remove_file(const char* path);
bool file_exists(const char* path);
bool is_directory(const char* path);
int make_directory(const char* path);
// Flushes the directory entry changes of a directory to disk.
int sync_directory(const char* path);
// The names in a directory, without "." and "..", in the order the system gives.
int list_directory(const char* path, std::vector<std::string>& names);

// --- text streams ----------------------------------------------------------
// Opens a file for reading as text, or nullptr.
std::FILE* open_text_file(const char* path);
// Opens a duplicate of the standard-input handle as a text stream, so that
// closing the stream leaves standard input itself open; nullptr on failure.
std::FILE* open_stdin_copy();

// --- environment and process -------------------------------------------------
// The value of an environment variable, or nullptr when it is not set.
const char* env_value(const char* name);
// The full path of the running executable; false when the system gives none.
bool executable_path(std::string& out);
// The directory separator of this host.
constexpr char DIR_SEPARATOR = '/';
// Waits one second: the pace of every retry loop.
void sleep_one_second();
// Runs `handler` at the normal end of the process.
void at_process_exit(void (*handler)());
// Runs `handler` on the interrupt and termination signals (and Ctrl-Break where
// the host has it). The handler runs inside the signal: it may only use the
// signal-safe calls below. From then on output to a pipe without a reader
// fails as a write error and no longer ends the process.
void install_break_handler(void (*handler)());
// Holds back the break signals until allow_breaks(); a break that arrives in
// between is delivered then.
void hold_breaks();
void allow_breaks();

// Signal-safe calls, for the break handler.
// Writes to standard output; returns 0, or the system's error code when the
// output stopped taking bytes.
int raw_write_stdout(const char* text, size_t size);
void raw_close(int fd);
void raw_remove(const char* path);
[[noreturn]] void raw_exit(int code);

}  // namespace platform
