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
// file is opened: only what another program can cause and undo (a file held
// open exclusively where the host has such opens, a busy resource). A missing
// file, a denied permission or a path through a non-directory never cure
// themselves by waiting.
bool is_open_wait_error(int error_code);
// The same for the exclusive creation of a semaphore file: the name exists
// (another program's semaphore). A missing or read-only directory does not.
bool is_create_wait_error(int error_code);
// The same for an advisory lock: another process holds it.
bool is_lock_wait_error(int error_code);
// The same for a rename: access denied, temporarily unavailable, busy.
bool is_rename_wait_error(int error_code);
// The error of a write to a pipe or socket whose reader has gone away.
bool is_broken_pipe_error(int error_code);
// Errors with which a file system without hard links (FAT, some network
// shares) refuses to make one.
bool is_no_hard_link_error(int error_code);
// The error code for a read that ended before the length the file reported.
int short_read_error();

// --- files -----------------------------------------------------------------
// Opens an existing file for reading and writing, in binary mode; never creates.
int open_existing(const char* path);
// Opens an existing file for reading only; never creates. A directory is
// refused (EISDIR), as it is by the other opens.
int open_read_only(const char* path);
// Opens a directory, for locking it.
int open_directory(const char* path);
// Creates a file for reading and writing that must not exist yet, with
// permission for the owner to read and write (0600).
int create_exclusive(const char* path);
// Creates a file that must not exist yet (0600) holding `size` bytes, so that
// no other process ever sees it empty or half written: the file is made and
// filled without a name and only then linked in place, where the host can do
// that (else created and written at once). Returns the handle, or -1 with the
// error: EEXIST when the name is taken.
int create_exclusive_with(const char* path, const void* bytes, size_t size);
// A new, empty file for reading and writing that has no name where anybody
// would look for it and goes when it is closed (or the process ends): the
// system's temporary directory. Returns the handle, or -1 with the error.
int create_scratch_file();
// A new, empty file in the system's temporary directory that keeps its name,
// for a program of the user's to open (the editor of tarvik edit): permission
// for the owner only, its name ending in `suffix`. Returns the handle with
// the path in `path`, or -1 with the error. The caller removes it.
int create_named_temp_file(const char* suffix, std::string& path);
// True when the open file `fd` was opened for reading only.
bool is_read_only(int fd);
// The length of an open file in bytes, or -1.
int64_t file_length(int fd);
// Reads up to `size` bytes, looping over short reads; returns the bytes read
// (fewer at the end of the file) or -1.
int64_t read_fully(int fd, void* buffer, size_t size);
// The same at a file offset, leaving the file's position alone.
int64_t read_at(int fd, uint64_t offset, void* buffer, size_t size);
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
// True when both paths name one and the same file (two hard links of it);
// false when they name two files, or either cannot be looked at.
bool same_file(const char* first, const char* second);
// The error that writing `path` would meet (a file to rewrite, or a directory
// to create files in): 0 when it may be written, else the system's error code
// (no permission, a read-only file system, a missing directory). A dry run
// asks this where the real run would write.
int write_access_error(const char* path);
// True when `path` itself is a symbolic link; `target` gets the text it holds.
bool link_target(const char* path, std::string& target);
// Seconds since the last change of a file's contents, or -1.
int64_t file_age_seconds(const char* path);
int make_directory(const char* path);
// Flushes the directory entry changes of a directory to disk.
int sync_directory(const char* path);
// The names in a directory, without "." and "..", in the order the system gives.
int list_directory(const char* path, std::vector<std::string>& names);

// --- views of a file's bytes ---------------------------------------------------
// A file's bytes in memory without a read copy: a private mapping, whose pages
// come from the file as they are touched and whose changes never reach it.
// Where the host cannot map a file, map_file fails and the caller reads the
// file into memory of its own (a Windows host may always do that).
struct FileView {
  uint8_t* bytes = nullptr;  // the file's first `length` bytes, then `room` zero bytes
  size_t length = 0;
  size_t room = 0;
};
// Maps the first `length` bytes (more than 0) of the open file `fd` as a
// private, writable view followed by `room` writable zero bytes, so that the
// configuration may grow by that much in place. A file open for reading only
// may be mapped so too: the changes are the view's own. Returns 0, or -1 with
// the error (the view is left empty).
int map_file(int fd, size_t length, size_t room, FileView& out);
// Gives up a view made by map_file; an empty view is left alone.
void unmap_file(FileView& view);
// Lets the host drop the pages that lie wholly inside [offset, offset+length)
// of a view, to keep a long walk through a large file from holding all of it:
// a dropped page is read from the file again when it is touched. In a writable
// view only for bytes that were never written: a change there would be lost.
void release_view_pages(const FileView& view, size_t offset, size_t length);
// Tells the host how much of a view the caller holds at a time. `whole`: the
// pages may come in large pieces (2 MiB, where the file system keeps them so),
// and a file not yet in memory, as after a save that shared its blocks on XFS
// or btrfs, is read in half the time. Otherwise (a window of a large file) in
// pages, so that the window is not held a large piece at a time. Only a hint.
void set_view_extent(const FileView& view, bool whole);
// Brings the pages of [offset, offset+length) of a view in at once, before a
// read of all of them (the save's write), rather than one fault at a time; a
// host that cannot leaves them to be faulted in.
void load_view_pages(const FileView& view, size_t offset, size_t length);
// Runs `handler` when a page of a view can no longer be read because the file
// was cut short under it by another program (SIGBUS on POSIX hosts). The
// handler runs inside the signal, may only use the signal-safe calls below and
// must end the process.
void on_view_fault(void (*handler)());

// Makes `length` bytes at `to_offset` of the new file `to` share the blocks of
// the bytes at `from_offset` of `from`, without copying them (a reflink: XFS,
// btrfs). Both offsets are multiples of share_block_size; so is `length`,
// unless the range ends at the end of `from`. Returns 0, or -1 with the error:
// a file system that cannot share blocks (ext4, FAT, a network share) refuses,
// and a host without the call always does.
int share_file_range_at(int from, int to, uint64_t from_offset, uint64_t to_offset, uint64_t length);
// The block size of the file system that holds `fd`: the unit in which blocks
// are shared; 0 when the host does not say.
uint64_t share_block_size(int fd);
// Writes `size` bytes at a file offset, looping over short writes, leaving the
// file's position alone; returns what write_fully returns.
int64_t write_at(int fd, uint64_t offset, const void* buffer, size_t size);
// Asks the host to start writing [offset, offset+length) of a file to its disk
// now, without waiting for it: a save calls it behind each piece it writes, so
// that the disk works while the next piece is copied and the flush at the end
// finds little left to do. Only a hint: the flush still decides what is on the
// disk, and a host without such a call does nothing.
void start_writeback(int fd, uint64_t offset, uint64_t length);

// An advisory lock that the kernel drops when the process ends, however it
// ends: taken on an open handle (a directory's will do), released by closing it.
// Returns 0, or -1 at once when another process holds it (no waiting here).
int try_lock_exclusive(int fd);

// --- text streams ----------------------------------------------------------
// Opens a file for reading as text, or nullptr.
std::FILE* open_text_file(const char* path);
// Opens a duplicate of the standard-input handle as a text stream, so that
// closing the stream leaves standard input itself open; nullptr on failure.
std::FILE* open_stdin_copy();

// --- character sets ----------------------------------------------------------
// The character set in which the user's locale (the terminal) writes texts, as
// the host names it ("UTF-8", "ANSI_X3.4-1968"); read once from the environment
// (LC_ALL, LC_CTYPE, LANG on POSIX hosts).
std::string locale_charset();
// The length in bytes of the character of the locale's set that begins `text`
// (`size` bytes available), or 0 when the bytes begin no character of it.
size_t locale_char_length(const char* text, size_t size);
// A conversion from one character set into another, named as the host names
// them: nullptr when the host knows either of them not.
struct CharsetConverter;
CharsetConverter* open_charset_converter(const char* to, const char* from);
void close_charset_converter(CharsetConverter* converter);
// Converts from `in` into `out`, moving both on past what it converted.
// Returns 0 when all of `in` is converted, or the error that stopped it: see
// is_unconvertible_error (the input at `in` has no form in the target set, or
// is no text of the source set) and is_output_full_error (`out` is used up).
int convert_charset(CharsetConverter* converter, const char*& in, size_t& in_left, char*& out, size_t& out_left);
bool is_unconvertible_error(int error_code);
bool is_output_full_error(int error_code);

// --- environment and process -------------------------------------------------
// Gives the program its command line words in the locale's character set
// (locale_charset). POSIX hosts pass them so already and leave argv alone; on
// Windows the C runtime's words are in the ANSI code page, which cannot hold
// every character typed, so they are made again from the wide command line.
void native_arguments(int& argc, char**& argv);
// The value of an environment variable, or nullptr when it is not set.
const char* env_value(const char* name);
// True when `fd` is a terminal (a person is there to answer a question).
bool is_terminal(int fd);
// Runs the user's editor, as $VISUAL or $EDITOR names it, on the file `path`,
// and waits for it: the editor's text is a command of the user's own, run as
// crontab -e and visudo run it (by the shell, on POSIX), with the path handed
// to it as one argument, never as part of the command's text. Returns the
// editor's exit status, or -1 with the error when it could not be started.
int run_editor(const char* editor, const char* path);
// The full path of the running executable; false when the system gives none.
bool executable_path(std::string& out);
// This process's id, and whether a process with the given id exists (one that
// exists but belongs to another user counts).
long process_id();
bool process_exists(long pid);
// The host's name; false when the system gives none.
bool host_name(std::string& out);
// The directory separator of this host, the one the program writes; and every
// character the host takes as one (Windows takes '/' as well as '\\').
// Where DOS_PATHS_NATIVE is true the host itself understands FastEcho's DOS paths
// (drive letters, backslashes, names in any letter case), and they are used as
// written; elsewhere they are mapped onto the host's tree.
#ifdef _WIN32
constexpr char DIR_SEPARATOR = '\\';
constexpr const char* DIR_SEPARATORS = "\\/";
constexpr bool DOS_PATHS_NATIVE = true;
#else
constexpr char DIR_SEPARATOR = '/';
constexpr const char* DIR_SEPARATORS = "/";
constexpr bool DOS_PATHS_NATIVE = false;
#endif
// Waits one second: the pace of every retry loop.
void sleep_one_second();
// Runs `handler` at the normal end of the process.
void at_process_exit(void (*handler)());
// Runs `handler` on the interrupt, termination, hangup and quit signals (and
// Ctrl-Break where the host has it). The handler runs inside the signal: it may
// only use the signal-safe calls below. From then on output to a pipe without a
// reader fails as a write error and no longer ends the process, and so does a
// write past the file-size limit ("File too large").
void install_break_handler(void (*handler)());

// Holds back the break signals for its lifetime; a break that arrives meanwhile
// is delivered when the outermost guard ends. Guards nest.
class BreakGuard {
 public:
  BreakGuard();
  ~BreakGuard();
  BreakGuard(const BreakGuard&) = delete;
  BreakGuard& operator=(const BreakGuard&) = delete;
  // Keeps the breaks held after the guard ends, until the process exits: once a
  // change is on disk, a break must not turn the run into a failure.
  void hold_until_exit();

 private:
  bool kept_ = false;
};

// Signal-safe calls, for the break handler.
// Writes to standard output; returns 0, or the system's error code when the
// output stopped taking bytes.
int raw_write_stdout(const char* text, size_t size);
// The same to standard error.
int raw_write_stderr(const char* text, size_t size);
void raw_close(int fd);
void raw_remove(const char* path);
[[noreturn]] void raw_exit(int code);

}  // namespace platform
