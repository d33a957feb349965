// The operating-system layer for 64-bit Windows (built with mingw-w64).
//
// The rest of the program speaks in POSIX terms: integer file handles, errno
// codes, signals. Here they are mapped onto Win32:
// - a file handle is a C runtime descriptor made from the Win32 HANDLE with
//   _open_osfhandle, so that text streams and the descriptors agree;
// - errors are given as errno codes where Windows has an equal one (so that
//   messages read as on Linux), and as WIN_ERROR + the Windows code where it
//   has none (a sharing or lock violation, a volume without hard links); the
//   text of those comes from the system;
// - the break signals are the console's control events (Ctrl-C, Ctrl-Break,
//   closing the window, logoff, shutdown), which Windows delivers on a thread of
//   its own; BreakGuard holds them back with a lock that thread must take.
// Paths are UTF-8 inside the program and wide characters towards the system.
#include "platform/platform.h"
#include "platform/second_length.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <map>
#include <string>
#include <vector>
#include <windows.h>

#include <shellapi.h>

namespace platform {

namespace {

// Windows codes that have no errno equal are offered as WIN_ERROR + code.
constexpr int WIN_ERROR = 0x10000;

int errno_of(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_CURRENT_DIRECTORY:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    // A pipe whose reader has gone: Windows says ERROR_NO_DATA, Wine
    // ERROR_PIPE_NOT_CONNECTED.
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
      return EPIPE;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_BUSY:
      return EBUSY;
    default:
      return WIN_ERROR + static_cast<int>(code);
  }
}

// Records the calling thread's last Windows error as the program's error code.
void keep_error() { errno = errno_of(::GetLastError()); }

// A path of the program (UTF-8, or the ANSI code page where it is not valid
// UTF-8: a command line word typed in a console) in wide characters. Long
// absolute paths get the \\?\ prefix that lifts the 260-character limit.
std::wstring wide(const char* text) {
  std::wstring out;
  const int length = static_cast<int>(std::strlen(text));
  if (length == 0) return out;
  UINT code_page = CP_UTF8;
  int needed = ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text, length, nullptr, 0);
  if (needed <= 0) {
    code_page = CP_ACP;
    needed = ::MultiByteToWideChar(code_page, 0, text, length, nullptr, 0);
  }
  out.resize(static_cast<size_t>(needed));
  ::MultiByteToWideChar(code_page, 0, text, length, out.data(), needed);
  return out;
}

std::wstring wide_path(const char* path) {
  std::wstring out = wide(path);
  const bool drive_absolute = out.size() > 2 && out[1] == L':' && (out[2] == L'\\' || out[2] == L'/');
  if (drive_absolute && out.size() >= MAX_PATH - 12) {
    for (wchar_t& c : out)
      if (c == L'/') c = L'\\';
    out.insert(0, L"\\\\?\\");
  }
  return out;
}

std::string narrow(const wchar_t* text, size_t length) {
  std::string out;
  if (length == 0) return out;
  const int needed = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return out;
  out.resize(static_cast<size_t>(needed));
  ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), needed, nullptr, nullptr);
  return out;
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// A descriptor for a handle; the descriptor owns the handle from then on.
int descriptor_for(HANDLE handle) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}

// Every open shares reading, writing and deleting: this tool never keeps
// another program out of a file, and its own renames and deletes must work
// while the semaphore or the lock is held open. Another program that opened
// the file without sharing (FastEcho's deny-write open) makes the open fail
// with a sharing violation, which the callers wait out.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The descriptors opened for reading only: the store asks, to tell a report's
// file from an edit's.
std::vector<bool> read_only_fds;

int open_file(const char* path, DWORD access, DWORD disposition, DWORD flags) {
  const std::wstring name = wide_path(path);
  HANDLE handle = ::CreateFileW(name.c_str(), access, SHARE_ALL, nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    // Windows refuses to open a directory as a file with "access denied".
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      errno = EISDIR;
    else
      errno = errno_of(code);
    return -1;
  }
  const int fd = descriptor_for(handle);
  if (fd >= 0) {
    if (read_only_fds.size() <= static_cast<size_t>(fd)) read_only_fds.resize(static_cast<size_t>(fd) + 1, false);
    read_only_fds[static_cast<size_t>(fd)] = access == GENERIC_READ;
  }
  return fd;
}

// --- the editors' lock on a directory ----------------------------------------
// LockFileEx takes a byte range of a file; a directory has none, and Windows
// refuses to lock it. Such a lock is then a named mutex that stands for the
// directory (its volume and file index, so that every path to it names the
// same mutex). The system abandons a mutex whose owner dies, and the next
// waiter gets it: the lock is dropped with the process, as a file lock is.
std::map<int, HANDLE>& directory_mutexes() {
  static std::map<int, HANDLE> mutexes;
  return mutexes;
}

int lock_with_mutex(int fd) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle_of(fd), &info)) {
    keep_error();
    return -1;
  }
  wchar_t name[96];
  ::swprintf(name, sizeof name / sizeof name[0], L"Global\\tarvik-edit-%08lx-%08lx%08lx",
             static_cast<unsigned long>(info.dwVolumeSerialNumber), static_cast<unsigned long>(info.nFileIndexHigh),
             static_cast<unsigned long>(info.nFileIndexLow));
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name);
  if (mutex == nullptr) {
    keep_error();
    return -1;
  }
  const DWORD waited = ::WaitForSingleObject(mutex, 0);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    directory_mutexes()[fd] = mutex;
    return 0;
  }
  ::CloseHandle(mutex);
  errno = WIN_ERROR + ERROR_LOCK_VIOLATION;
  return -1;
}

// Releases the mutex that stands for a directory's lock, if the descriptor has one.
void drop_directory_mutex(int fd) {
  auto& mutexes = directory_mutexes();
  const auto found = mutexes.find(fd);
  if (found == mutexes.end()) return;
  ::ReleaseMutex(found->second);
  ::CloseHandle(found->second);
  mutexes.erase(found);
}

// --- breaks ------------------------------------------------------------------------

void (*volatile break_handler)() = nullptr;
// Taken by the outermost BreakGuard for its lifetime and by the control thread
// before it runs the handler: a break waits for the guard to end.
CRITICAL_SECTION break_lock;
int break_hold_depth = 0;
HANDLE main_thread = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  void (*handler)() = break_handler;
  if (handler == nullptr) return FALSE;
  ::EnterCriticalSection(&break_lock);
  // The handler runs as a signal would, with the program stopped where it was.
  if (main_thread != nullptr) ::SuspendThread(main_thread);
  handler();
  return TRUE;
}

// Standard output and error carry the bytes the program writes, "\n" line ends
// included, as on the other hosts; the text streams of @-lists still read
// CR-LF lines as lines. A failing disk must not stop the run with a dialog box.
struct StartUp {
  StartUp() {
    ::_setmode(1, _O_BINARY);
    ::_setmode(2, _O_BINARY);
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    ::InitializeCriticalSection(&break_lock);
  }
};
const StartUp start_up;

}  // namespace

int last_error() { return errno; }

const char* error_text(int error_code) {
  if (error_code < WIN_ERROR) return std::strerror(error_code);
  static char text[512];
  const DWORD length =
      ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(error_code - WIN_ERROR), 0, text, sizeof text, nullptr);
  if (length == 0) {
    std::snprintf(text, sizeof text, "Windows error %d", error_code - WIN_ERROR);
    return text;
  }
  // The messages say "...: <text>!": the system's full stop and line end go.
  size_t end = length;
  while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n' || text[end - 1] == '.' || text[end - 1] == ' '))
    --end;
  text[end] = '\0';
  return text;
}

bool is_open_wait_error(int error_code) {
  // Only another program's open without sharing, or its lock on the file,
  // goes away by waiting; "access denied" is a permission.
  return error_code == WIN_ERROR + ERROR_SHARING_VIOLATION || error_code == WIN_ERROR + ERROR_LOCK_VIOLATION ||
         error_code == EBUSY;
}

bool is_create_wait_error(int error_code) { return error_code == EEXIST; }

bool is_lock_wait_error(int error_code) { return error_code == WIN_ERROR + ERROR_LOCK_VIOLATION; }

bool is_rename_wait_error(int error_code) {
  // A file another program holds open without sharing the delete refuses the
  // rename with "access denied" or a sharing violation.
  return error_code == EACCES || error_code == EBUSY || error_code == WIN_ERROR + ERROR_SHARING_VIOLATION ||
         error_code == WIN_ERROR + ERROR_LOCK_VIOLATION;
}

bool is_broken_pipe_error(int error_code) { return error_code == EPIPE; }

bool is_no_hard_link_error(int error_code) {
  // FAT volumes and many network shares answer CreateHardLink so.
  return error_code == WIN_ERROR + ERROR_INVALID_FUNCTION || error_code == WIN_ERROR + ERROR_NOT_SUPPORTED ||
         error_code == WIN_ERROR + ERROR_INVALID_PARAMETER;
}

int short_read_error() { return EIO; }

// --- files -----------------------------------------------------------------

int open_existing(const char* path) {
  return open_file(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
}

bool is_read_only(int fd) {
  return fd >= 0 && static_cast<size_t>(fd) < read_only_fds.size() && read_only_fds[static_cast<size_t>(fd)];
}

int open_read_only(const char* path) { return open_file(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL); }

int open_directory(const char* path) {
  // Backup semantics is how Windows opens a directory at all.
  return open_file(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
}

// The permission 0600 has no equal: the new file takes the security of its
// directory, as every file made there does.
int create_exclusive(const char* path) {
  return open_file(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
}

int create_named_temp_file(const char* suffix, std::string& path) {
  wchar_t directory[MAX_PATH + 1];
  if (::GetTempPathW(MAX_PATH + 1, directory) == 0) {
    errno = errno_of(::GetLastError());
    return -1;
  }
  const std::string base = narrow(directory, std::wcslen(directory));
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    path = base + "tarvik-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(attempt) + suffix;
    const int fd = create_exclusive(path.c_str());
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

int create_scratch_file() {
  wchar_t directory[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (::GetTempPathW(MAX_PATH + 1, directory) == 0 || ::GetTempFileNameW(directory, L"tvk", 0, name) == 0) {
    errno = errno_of(::GetLastError());
    return -1;
  }
  // Windows has no nameless files: the name goes with the last handle.
  HANDLE handle = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = errno_of(::GetLastError());
    ::DeleteFileW(name);
    return -1;
  }
  return descriptor_for(handle);
}

int create_exclusive_with(const char* path, const void* bytes, size_t size) {
  // Windows has no nameless files: the file is created and written at once.
  const int fd = create_exclusive(path);
  if (fd < 0) return -1;
  write_fully(fd, bytes, size);
  return fd;
}

int64_t file_length(int fd) {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(handle_of(fd), &size)) {
    keep_error();
    return -1;
  }
  return static_cast<int64_t>(size.QuadPart);
}

int64_t read_fully(int fd, void* buffer, size_t size) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    const DWORD want = static_cast<DWORD>(size - done > 0x40000000 ? 0x40000000 : size - done);
    DWORD got = 0;
    if (!::ReadFile(handle_of(fd), bytes + done, want, &got, nullptr)) {
      // A pipe whose writer has gone is the end of its data.
      if (::GetLastError() == ERROR_BROKEN_PIPE) break;
      keep_error();
      return -1;
    }
    if (got == 0) break;  // end of the file
    done += got;
  }
  return static_cast<int64_t>(done);
}

namespace {

// A positioned read or write moves a synchronous handle's pointer: it is taken
// before the calls and put back after them, errno kept.
bool take_pointer(HANDLE handle, LARGE_INTEGER& position) {
  LARGE_INTEGER zero{};
  if (::SetFilePointerEx(handle, zero, &position, FILE_CURRENT)) return true;
  keep_error();
  return false;
}

void put_pointer_back(HANDLE handle, const LARGE_INTEGER& position) {
  const int saved = errno;
  ::SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
  errno = saved;
}

// One call's share of what is left (a call moves at most 1 GiB), and the
// OVERLAPPED that points it at `where`.
DWORD call_size(size_t left) { return static_cast<DWORD>(left > 0x40000000 ? 0x40000000 : left); }

OVERLAPPED overlapped_at(uint64_t where) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(where & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(where >> 32);
  return at;
}

}  // namespace

int64_t read_at(int fd, uint64_t offset, void* buffer, size_t size) {
  HANDLE handle = handle_of(fd);
  LARGE_INTEGER position{};
  if (!take_pointer(handle, position)) return -1;
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  int64_t result = 0;
  while (done < size) {
    OVERLAPPED at = overlapped_at(offset + done);
    DWORD got = 0;
    if (!::ReadFile(handle, bytes + done, call_size(size - done), &got, &at)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      keep_error();
      result = -1;
      break;
    }
    if (got == 0) break;
    done += got;
  }
  put_pointer_back(handle, position);
  return result < 0 ? -1 : static_cast<int64_t>(done);
}

int64_t write_at(int fd, uint64_t offset, const void* buffer, size_t size) {
  HANDLE handle = handle_of(fd);
  LARGE_INTEGER position{};
  if (!take_pointer(handle, position)) return -1;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  int64_t result = 0;
  while (done < size) {
    OVERLAPPED at = overlapped_at(offset + done);
    DWORD put = 0;
    if (!::WriteFile(handle, bytes + done, call_size(size - done), &put, &at)) {
      keep_error();
      result = -1;
      break;
    }
    if (put == 0) {
      errno = EIO;
      break;
    }
    done += put;
  }
  put_pointer_back(handle, position);
  return result < 0 && done == 0 ? -1 : static_cast<int64_t>(done);
}

// Windows gets no mapped view: map_file fails, and the store reads the file
// instead. The other view calls then never see a view of theirs.
int map_file(int, size_t, size_t, FileView& out) {
  out = FileView{};
  errno = ENOSYS;
  return -1;
}
void unmap_file(FileView& view) { view = FileView{}; }
void release_view_pages(const FileView&, size_t, size_t) {}
void set_view_extent(const FileView&, bool) {}
void load_view_pages(const FileView&, size_t, size_t) {}
void on_view_fault(void (*)()) {}

// No block sharing between files here: the save writes every byte.
int share_file_range_at(int, int, uint64_t, uint64_t, uint64_t) {
  errno = ENOSYS;
  return -1;
}
uint64_t share_block_size(int) { return 0; }

// Windows writes a file's cached pages behind on its own; the flush waits for them.
void start_writeback(int, uint64_t, uint64_t) {}

int64_t write_fully(int fd, const void* buffer, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    const DWORD want = static_cast<DWORD>(size - done > 0x40000000 ? 0x40000000 : size - done);
    DWORD put = 0;
    if (!::WriteFile(handle_of(fd), bytes + done, want, &put, nullptr)) {
      keep_error();
      return done == 0 ? -1 : static_cast<int64_t>(done);
    }
    if (put == 0) {
      errno = EIO;
      break;
    }
    done += put;
  }
  return static_cast<int64_t>(done);
}

int sync_file(int fd) {
  if (::FlushFileBuffers(handle_of(fd))) return 0;
  keep_error();
  return -1;
}

int close_file(int fd) {
  drop_directory_mutex(fd);
  return ::_close(fd) == 0 ? 0 : -1;
}

// Windows has no permission bits, owner or group of the POSIX kind. What the
// new file takes over from the old one is its attributes (hidden, system,
// archive), kept in `mode`; its security is that of the directory, where both
// files lie. Read-only is not carried over: it would refuse the next save.
constexpr DWORD CARRIED_ATTRIBUTES =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

int file_ownership(int fd, FileOwnership& out) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle_of(fd), &info)) {
    keep_error();
    return -1;
  }
  out.mode = static_cast<unsigned>(info.dwFileAttributes & CARRIED_ATTRIBUTES);
  out.owner = -1;
  out.group = -1;
  return 0;
}

int apply_ownership(int fd, const FileOwnership& ownership) {
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = (ownership.mode & CARRIED_ATTRIBUTES) != 0 ? (ownership.mode & CARRIED_ATTRIBUTES)
                                                                     : FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileInformationByHandle(handle_of(fd), FileBasicInfo, &basic, sizeof basic)) {
    keep_error();
    return -1;
  }
  return 0;
}

int rename_file(const char* from, const char* to) {
  // One replacing move, on disk before the call returns.
  const std::wstring target = wide_path(to);
  if (::MoveFileExW(wide_path(from).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  const DWORD code = ::GetLastError();
  // A file is never moved onto a directory, and Windows refuses it with
  // "access denied", as it refuses to open one: not a file another program
  // holds, which would be waited for.
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    errno = EISDIR;
  else
    errno = errno_of(code);
  return -1;
}

int link_file(const char* existing, const char* new_name) {
  if (::CreateHardLinkW(wide_path(new_name).c_str(), wide_path(existing).c_str(), nullptr)) return 0;
  keep_error();
  return -1;
}

int remove_file(const char* path) {
  if (::DeleteFileW(wide_path(path).c_str())) return 0;
  keep_error();
  return -1;
}

bool file_exists(const char* path) { return ::GetFileAttributesW(wide_path(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

bool is_directory(const char* path) {
  const DWORD attributes = ::GetFileAttributesW(wide_path(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool same_file(const char* first, const char* second) {
  // A file's identity is its volume and its file index; a handle that asks
  // for no access at all is enough to read them, whoever holds the file.
  BY_HANDLE_FILE_INFORMATION info[2];
  const char* paths[2] = {first, second};
  for (int i = 0; i < 2; ++i) {
    HANDLE handle = ::CreateFileW(wide_path(paths[i]).c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const BOOL got = ::GetFileInformationByHandle(handle, &info[i]);
    ::CloseHandle(handle);
    if (!got) return false;
  }
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

int write_access_error(const char* path) {
  const DWORD attributes = ::GetFileAttributesW(wide_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    keep_error();
    return last_error();
  }
  // A directory's read-only attribute does not keep files from being made in it.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return EACCES;
  return 0;
}

// Symbolic links and junctions are resolved by the system at every open; the
// save then replaces the link by the new file rather than editing its target.
bool link_target(const char*, std::string&) { return false; }

int64_t file_age_seconds(const char* path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(wide_path(path).c_str(), GetFileExInfoStandard, &data)) {
    keep_error();
    return -1;
  }
  FILETIME now_time;
  ::GetSystemTimeAsFileTime(&now_time);
  ULARGE_INTEGER changed;
  changed.LowPart = data.ftLastWriteTime.dwLowDateTime;
  changed.HighPart = data.ftLastWriteTime.dwHighDateTime;
  ULARGE_INTEGER now;
  now.LowPart = now_time.dwLowDateTime;
  now.HighPart = now_time.dwHighDateTime;
  // File times count 100-nanosecond steps.
  return now.QuadPart > changed.QuadPart ? static_cast<int64_t>((now.QuadPart - changed.QuadPart) / 10000000ULL) : 0;
}

int make_directory(const char* path) {
  if (::CreateDirectoryW(wide_path(path).c_str(), nullptr)) return 0;
  keep_error();
  return -1;
}

// The replacing move is written through to the disk already; Windows has no
// flush of a directory's entries for a program without backup rights.
int sync_directory(const char*) { return 0; }

int list_directory(const char* path, std::vector<std::string>& names) {
  std::wstring pattern = wide_path(path);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // An empty directory still has "." and ".."; only a drive root can be empty.
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return 0;
    keep_error();
    return -1;
  }
  int result = 0;
  do {
    const wchar_t* name = found.cFileName;
    if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0) continue;
    names.push_back(narrow(name, std::wcslen(name)));
  } while (::FindNextFileW(search, &found));
  if (::GetLastError() != ERROR_NO_MORE_FILES) {
    keep_error();
    result = -1;
  }
  const int saved = errno;
  ::FindClose(search);
  errno = saved;
  return result;
}

int try_lock_exclusive(int fd) {
  // A directory (the usual lock) has no byte range to lock: Windows refuses,
  // and Wine's answer cannot be relied on.
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(handle_of(fd), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return lock_with_mutex(fd);
  OVERLAPPED whole{};
  if (::LockFileEx(handle_of(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                   &whole))
    return 0;
  const DWORD code = ::GetLastError();
  if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) {
    errno = WIN_ERROR + ERROR_LOCK_VIOLATION;
    return -1;
  }
  keep_error();
  return -1;
}

// --- text streams ----------------------------------------------------------

std::FILE* open_text_file(const char* path) {
  // Windows refuses to open a directory as a file, and says "access denied".
  if (is_directory(path)) {
    errno = EISDIR;
    return nullptr;
  }
  // Text mode: CR-LF lines come in as lines.
  return ::_wfopen(wide_path(path).c_str(), L"rN");
}

std::FILE* open_stdin_copy() {
  const int fd = ::_dup(0);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::_fdopen(fd, "r");
  if (stream == nullptr) {
    const int saved = errno;
    ::_close(fd);
    errno = saved;
  }
  return stream;
}

// --- character sets ----------------------------------------------------------
// Windows converts through its code pages (MultiByteToWideChar and back);
// names are matched as iconv spells them, without regard to case.

namespace {

// The code page a character set name stands for, or 0 when Windows has none.
UINT code_page_of(const char* name) {
  std::string text;
  for (const char* c = name; *c != '\0'; ++c)
    if (*c != '-' && *c != '_') text += static_cast<char>(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c);
  if (text == "UTF8") return CP_UTF8;
  if (text == "ASCII" || text == "USASCII" || text == "ANSIX3.41968") return 20127;
  if (text == "KOI8R") return 20866;
  if (text == "KOI8U") return 21866;
  if (text == "LATIN1" || text == "ISO88591") return 28591;
  if (text.rfind("ISO8859", 0) == 0 && text.size() > 7) {
    const int part = std::atoi(text.c_str() + 7);
    if (part >= 1 && part <= 15) return static_cast<UINT>(28590 + part);
  }
  std::string digits;
  for (const char* prefix : {"CP", "IBM", "WINDOWS", "MS"})
    if (text.rfind(prefix, 0) == 0) digits = text.substr(std::strlen(prefix));
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 5) return 0;
  const UINT page = static_cast<UINT>(std::atoi(digits.c_str()));
  return ::IsValidCodePage(page) ? page : 0;
}

std::string code_page_name(UINT page) { return page == CP_UTF8 ? std::string("UTF-8") : "CP" + std::to_string(page); }

// The length of the character that begins `text` in a code page, or 0.
size_t char_length_in(UINT page, const char* text, size_t size) {
  if (size == 0) return 0;
  const auto lead = static_cast<unsigned char>(text[0]);
  size_t length = 1;
  if (page == CP_UTF8) {
    length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  } else if (::IsDBCSLeadByteEx(page, lead)) {
    length = 2;
  }
  if (length == 0 || length > size) return 0;
  wchar_t wide_char[2];
  if (::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text, static_cast<int>(length), wide_char, 2) <= 0) return 0;
  return length;
}

}  // namespace

struct CharsetConverter {
  UINT to;
  UINT from;
};

std::string locale_charset() {
  // A character set named in the environment's locale (LC_ALL, LC_CTYPE,
  // LANG: "ru_RU.UTF-8", "ru_RU.CP866"), as an MSYS or Cygwin shell sets it;
  // else the console's own code page, where the texts are shown and typed;
  // without a console, the system's ANSI code page.
  static const std::string name = [] {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = std::getenv(variable);
      if (value == nullptr || *value == '\0') continue;
      std::string text = value;
      // The C locale's set, by the name POSIX hosts give it.
      if (text == "C" || text == "POSIX") return std::string("ANSI_X3.4-1968");
      const size_t dot = text.find('.');
      if (dot == std::string::npos) break;
      text = text.substr(dot + 1, text.find('@', dot) == std::string::npos ? std::string::npos
                                                                            : text.find('@', dot) - dot - 1);
      if (code_page_of(text.c_str()) != 0) return text;
      break;
    }
    UINT page = ::GetConsoleOutputCP();
    if (page == 0) page = ::GetACP();
    return code_page_name(page);
  }();
  return name;
}

size_t locale_char_length(const char* text, size_t size) {
  return char_length_in(code_page_of(locale_charset().c_str()), text, size);
}

CharsetConverter* open_charset_converter(const char* to, const char* from) {
  const UINT to_page = code_page_of(to);
  const UINT from_page = code_page_of(from);
  if (to_page == 0 || from_page == 0) {
    errno = EINVAL;
    return nullptr;
  }
  return new CharsetConverter{to_page, from_page};
}

void close_charset_converter(CharsetConverter* converter) { delete converter; }

int convert_charset(CharsetConverter* converter, const char*& in, size_t& in_left, char*& out, size_t& out_left) {
  // One character at a time, so that the first one without a form in the
  // target set is where the conversion stops, as iconv does.
  while (in_left > 0) {
    const size_t length = char_length_in(converter->from, in, in_left);
    if (length == 0) return EILSEQ;
    wchar_t wide_char[2];
    const int units =
        ::MultiByteToWideChar(converter->from, MB_ERR_INVALID_CHARS, in, static_cast<int>(length), wide_char, 2);
    if (units <= 0) return EILSEQ;
    char bytes[8];
    BOOL defaulted = FALSE;
    const bool to_utf8 = converter->to == CP_UTF8;
    const int made = ::WideCharToMultiByte(converter->to, to_utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide_char, units, bytes,
                                           sizeof bytes, nullptr, to_utf8 ? nullptr : &defaulted);
    if (made <= 0 || defaulted) return EILSEQ;
    if (static_cast<size_t>(made) > out_left) return E2BIG;
    std::memcpy(out, bytes, static_cast<size_t>(made));
    out += made;
    out_left -= static_cast<size_t>(made);
    in += length;
    in_left -= length;
  }
  return 0;
}

bool is_unconvertible_error(int error_code) { return error_code == EILSEQ || error_code == EINVAL; }
bool is_output_full_error(int error_code) { return error_code == E2BIG; }

// --- environment and process -------------------------------------------------

void native_arguments(int& argc, char**& argv) {
  int count = 0;
  LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (words == nullptr) return;
  const UINT page = code_page_of(locale_charset().c_str());
  // The words live as long as the process, as argv does.
  static std::vector<std::string> texts;
  static std::vector<char*> pointers;
  texts.clear();
  for (int i = 0; i < count; ++i) {
    const int length = static_cast<int>(std::wcslen(words[i]));
    std::string text;
    if (length > 0) {
      // A character the locale's set has not becomes '?', as the runtime's own words do.
      const int needed = ::WideCharToMultiByte(page, 0, words[i], length, nullptr, 0, nullptr, nullptr);
      text.resize(static_cast<size_t>(needed > 0 ? needed : 0));
      if (needed > 0) ::WideCharToMultiByte(page, 0, words[i], length, text.data(), needed, nullptr, nullptr);
    }
    texts.push_back(std::move(text));
  }
  ::LocalFree(words);
  pointers.clear();
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  argc = count;
  argv = pointers.data();
}

const char* env_value(const char* name) { return std::getenv(name); }

bool is_terminal(int fd) { return ::_isatty(fd) != 0; }

int run_editor(const char* editor, const char* path) {
  // As cmd.exe would start it: the editor's text, then the path in quotes.
  std::wstring command = wide(editor) + L" \"" + wide(path) + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // A Ctrl+C typed in the editor is the editor's: this process lets it pass
  // while the editor runs.
  ::SetConsoleCtrlHandler(nullptr, TRUE);
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    errno = errno_of(::GetLastError());
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    return -1;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::SetConsoleCtrlHandler(nullptr, FALSE);
  DWORD code = 1;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

bool executable_path(std::string& out) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return false;
    if (length < buffer.size()) {
      out = narrow(buffer.data(), length);
      // A long path comes with the \\?\ prefix, which the program's own
      // messages need not show.
      if (out.rfind("\\\\?\\", 0) == 0) out.erase(0, 4);
      return true;
    }
    if (buffer.size() >= 32768) return false;
    buffer.resize(buffer.size() * 2);
  }
}

long process_id() { return static_cast<long>(::GetCurrentProcessId()); }

bool process_exists(long pid) {
  if (pid <= 0) return false;
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // A process of another user is refused, and exists.
  if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  ::CloseHandle(process);
  return running;
}

bool host_name(std::string& out) {
  char buffer[256];
  DWORD size = sizeof buffer;
  if (!::GetComputerNameExA(ComputerNameDnsHostname, buffer, &size)) return false;
  out.assign(buffer, size);
  return true;
}

void sleep_one_second() { ::Sleep(static_cast<DWORD>(second_in_ms())); }

void at_process_exit(void (*handler)()) { std::atexit(handler); }

void install_break_handler(void (*handler)()) {
  break_handler = handler;
  ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &main_thread,
                    THREAD_SUSPEND_RESUME, FALSE, 0);
  // Writes to a pipe without a reader fail on Windows anyway (ERROR_NO_DATA),
  // and there is no file-size limit signal.
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

BreakGuard::BreakGuard() {
  if (break_hold_depth++ == 0) ::EnterCriticalSection(&break_lock);
}

BreakGuard::~BreakGuard() {
  if (kept_) return;
  if (--break_hold_depth == 0) ::LeaveCriticalSection(&break_lock);
}

void BreakGuard::hold_until_exit() { kept_ = true; }

// --- calls for the break handler ---------------------------------------------------
// They run on the console's control thread while the program's thread stands
// still: plain Win32 calls, no C runtime locks that the stopped thread may hold.

namespace {

int raw_write_to(DWORD stream, const char* text, size_t size) {
  HANDLE handle = ::GetStdHandle(stream);
  size_t done = 0;
  while (done < size) {
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(size - done > 0x40000000 ? 0x40000000 : size - done);
    if (!::WriteFile(handle, text + done, want, &put, nullptr)) return errno_of(::GetLastError());
    if (put == 0) return EIO;
    done += put;
  }
  return 0;
}

}  // namespace

int raw_write_stdout(const char* text, size_t size) { return raw_write_to(STD_OUTPUT_HANDLE, text, size); }
int raw_write_stderr(const char* text, size_t size) { return raw_write_to(STD_ERROR_HANDLE, text, size); }

void raw_close(int fd) { ::CloseHandle(handle_of(fd)); }

void raw_remove(const char* path) {
  // No allocation: the stopped thread may hold the heap's lock. The program's
  // paths are at most 255 characters.
  wchar_t name[1024];
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, path, -1, name, sizeof name / sizeof name[0]);
  if (length > 0) ::DeleteFileW(name);
}

void raw_exit(int code) {
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(code));
  for (;;) ::Sleep(INFINITE);
}

}  // namespace platform
