// The operating-system layer for Linux and other POSIX hosts.
#include "platform/platform.h"
#include "platform/second_length.h"

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif

namespace platform {

namespace {

// The break handler of the program. It is set before the signals are routed to
// it and never changed afterwards, so the signal trampoline may read it.
void (*volatile break_handler)() = nullptr;

extern "C" void on_break_signal(int) {
  void (*handler)() = break_handler;
  if (handler != nullptr) handler();
}

void break_signals(sigset_t& set) {
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // A dropped remote session (hangup) or Ctrl-\ must clean up like Ctrl-C,
  // or FEBUSY stays behind and stalls the tosser.
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGQUIT);
}

// The handler for a view whose file was cut short; set once, before SIGBUS is
// routed to it.
void (*volatile view_fault_handler)() = nullptr;

extern "C" void on_bus_error(int) {
  void (*handler)() = view_fault_handler;
  if (handler != nullptr) handler();
  // No handler, or one that returned: the default action, as without one.
  ::signal(SIGBUS, SIG_DFL);
  ::raise(SIGBUS);
}

size_t page_size() {
  static const size_t size = [] {
    const long value = ::sysconf(_SC_PAGESIZE);
    return value > 0 ? static_cast<size_t>(value) : size_t{4096};
  }();
  return size;
}

int raw_write_to(int fd, const char* text, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t put = ::write(fd, text + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return EIO;
    done += static_cast<size_t>(put);
  }
  return 0;
}

// How many BreakGuards are alive (counting those kept until exit).
int break_hold_depth = 0;

// The text a symbolic link holds.
bool read_link(const char* path, std::string& out) {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t length = ::readlink(path, buffer.data(), buffer.size());
    if (length < 0) return false;
    if (static_cast<size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<size_t>(length));
      out = buffer;
      return true;
    }
    // The text may have been cut at the buffer's end: try a larger one.
    if (buffer.size() >= 65536) return false;
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

int last_error() { return errno; }

const char* error_text(int error_code) { return std::strerror(error_code); }

bool is_open_wait_error(int error_code) {
  // POSIX has no sharing modes: EACCES is a permission, which waiting does not
  // change. What remains is a busy or temporarily unavailable resource.
  return error_code == EAGAIN || error_code == EBUSY;
}

bool is_create_wait_error(int error_code) { return error_code == EEXIST; }

bool is_lock_wait_error(int error_code) { return error_code == EWOULDBLOCK || error_code == EAGAIN; }

bool is_rename_wait_error(int error_code) {
  return error_code == EACCES || error_code == EAGAIN || error_code == EBUSY;
}

bool is_broken_pipe_error(int error_code) { return error_code == EPIPE; }

bool is_no_hard_link_error(int error_code) {
  return error_code == EPERM || error_code == EOPNOTSUPP || error_code == ENOTSUP || error_code == ENOSYS;
}

int short_read_error() { return EIO; }

// --- files -----------------------------------------------------------------

int open_existing(const char* path) { return ::open(path, O_RDWR | O_CLOEXEC); }

int open_read_only(const char* path) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat status;
  if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

int open_directory(const char* path) { return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

int create_exclusive(const char* path) {
  return ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

int create_named_temp_file(const char* suffix, std::string& path) {
  const char* directory = ::getenv("TMPDIR");
  if (directory == nullptr || directory[0] == '\0') directory = "/tmp";
  path = std::string(directory) + "/tarvik-XXXXXX" + suffix;
  return ::mkostemps(path.data(), static_cast<int>(std::strlen(suffix)), O_CLOEXEC);
}

int create_scratch_file() {
  const char* directory = ::getenv("TMPDIR");
  if (directory == nullptr || directory[0] == '\0') directory = "/tmp";
#ifdef O_TMPFILE
  const int nameless = ::open(directory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (nameless >= 0) return nameless;
#endif
  std::string path = std::string(directory) + "/tarvik-XXXXXX";
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(path.c_str());
  return fd;
}

int create_exclusive_with(const char* path, const void* bytes, size_t size) {
#ifdef O_TMPFILE
  std::string directory = path;
  const size_t slash = directory.rfind('/');
  directory = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : directory.substr(0, slash);
  const int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) {
    if (write_fully(fd, bytes, size) != static_cast<int64_t>(size)) {
      const int saved = errno;
      ::close(fd);
      errno = saved;
      return -1;
    }
    // The nameless file gets its name in one step, which fails when the name
    // is taken: the exclusive creation, with the contents already in it.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW) != 0) {
      const int saved = errno;
      ::close(fd);
      errno = saved;
      return -1;
    }
    return fd;
  }
  // A file system without nameless files (or an old kernel) gets the plain way.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
#endif
  const int plain = create_exclusive(path);
  if (plain < 0) return -1;
  write_fully(plain, bytes, size);
  return plain;
}

bool is_read_only(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) == O_RDONLY;
}

int64_t file_length(int fd) {
  struct stat status;
  if (::fstat(fd, &status) != 0) return -1;
  return static_cast<int64_t>(status.st_size);
}

int64_t read_fully(int fd, void* buffer, size_t size) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t got = ::read(fd, bytes + done, size - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;  // end of the file
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

int64_t read_at(int fd, uint64_t offset, void* buffer, size_t size) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t got = ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;  // end of the file
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

namespace {

// Writes `size` bytes, looping over short writes: at the file's position, or
// with `at_offset` at `offset` (leaving the position alone).
int64_t write_all(int fd, const void* buffer, size_t size, bool at_offset, uint64_t offset) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t put = at_offset ? ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset + done))
                            : ::write(fd, bytes + done, size - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      // The bytes already written are reported; errno says why the rest was not.
      return done == 0 ? -1 : static_cast<int64_t>(done);
    }
    if (put == 0) {
      // A regular file never accepts nothing without an error; should a device
      // do so, name the failure rather than loop.
      errno = EIO;
      break;
    }
    done += static_cast<size_t>(put);
  }
  return static_cast<int64_t>(done);
}

}  // namespace

int64_t write_fully(int fd, const void* buffer, size_t size) { return write_all(fd, buffer, size, false, 0); }

int64_t write_at(int fd, uint64_t offset, const void* buffer, size_t size) {
  return write_all(fd, buffer, size, true, offset);
}

void start_writeback(int fd, uint64_t offset, uint64_t length) {
  // Errors are the flush's to report: this call only starts the writing early.
  (void)::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

int sync_file(int fd) { return ::fsync(fd); }

int close_file(int fd) {
  // After EINTR Linux has already released the descriptor; closing it again
  // could close another file, so the call is never repeated.
  return ::close(fd);
}

int file_ownership(int fd, FileOwnership& out) {
  struct stat status;
  if (::fstat(fd, &status) != 0) return -1;
  out.mode = static_cast<unsigned>(status.st_mode & 07777);
  out.owner = static_cast<long>(status.st_uid);
  out.group = static_cast<long>(status.st_gid);
  return 0;
}

int apply_ownership(int fd, const FileOwnership& ownership) {
  if (::fchmod(fd, static_cast<mode_t>(ownership.mode)) != 0) return -1;
  // Only the superuser may give a file away; a sysop's own run keeps the new
  // file under his name, which is no reason to fail the save.
  int saved = errno;
  if (::fchown(fd, static_cast<uid_t>(ownership.owner), static_cast<gid_t>(ownership.group)) != 0) errno = saved;
  return 0;
}

int rename_file(const char* from, const char* to) { return ::rename(from, to); }

int link_file(const char* existing, const char* new_name) { return ::link(existing, new_name); }

int remove_file(const char* path) { return ::unlink(path); }

bool file_exists(const char* path) {
  // lstat: a dangling symbolic link is still a name that is in the way.
  struct stat status;
  return ::lstat(path, &status) == 0;
}

bool is_directory(const char* path) {
  struct stat status;
  return ::stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

bool same_file(const char* first, const char* second) {
  struct stat one;
  struct stat other;
  return ::stat(first, &one) == 0 && ::stat(second, &other) == 0 && one.st_dev == other.st_dev &&
         one.st_ino == other.st_ino;
}

int write_access_error(const char* path) { return ::access(path, W_OK) == 0 ? 0 : errno; }

bool link_target(const char* path, std::string& target) {
  struct stat status;
  if (::lstat(path, &status) != 0 || !S_ISLNK(status.st_mode)) return false;
  return read_link(path, target);
}

int64_t file_age_seconds(const char* path) {
  struct stat status;
  if (::stat(path, &status) != 0) return -1;
  const time_t now = ::time(nullptr);
  return now > status.st_mtime ? static_cast<int64_t>(now - status.st_mtime) : 0;
}

int map_file(int fd, size_t length, size_t room, FileView& out) {
  out = FileView{};
  if (length == 0 || room > SIZE_MAX - length) {
    errno = EINVAL;
    return -1;
  }
  // Address space for the file and the room behind it first, then the file
  // over its start: the room follows the file's last page directly, so the
  // configuration can grow into it without being moved or copied. Bytes past
  // the end of the file in its last page read as zeros, like the room.
  const size_t total = length + room;
  // The view starts on a 2 MiB boundary: only there can the host map the
  // file's pages in large pieces (set_view_extent), and a view that starts
  // elsewhere takes a fault for every 4 KiB page (benchmark row "large,
  // check area all": 175 file faults instead of 20). The address space is
  // taken 2 MiB larger, and what lies before the boundary and behind the
  // room is given back.
  constexpr size_t LARGE_PAGE = size_t{2} << 20;
  const size_t taken = total + LARGE_PAGE;
  void* space = ::mmap(nullptr, taken, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (space == MAP_FAILED) return -1;
  const uintptr_t space_start = reinterpret_cast<uintptr_t>(space);
  const uintptr_t start = (space_start + LARGE_PAGE - 1) / LARGE_PAGE * LARGE_PAGE;
  if (start > space_start) ::munmap(space, start - space_start);
  const size_t page = page_size();
  const uintptr_t end = (start + total + page - 1) / page * page;
  if (space_start + taken > end) ::munmap(reinterpret_cast<void*>(end), space_start + taken - end);
  void* base = reinterpret_cast<void*>(start);
  void* view = ::mmap(base, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0);
  if (view == MAP_FAILED) {
    const int saved = errno;
    ::munmap(base, total);
    errno = saved;
    return -1;
  }
  out.bytes = static_cast<uint8_t*>(view);
  out.length = length;
  out.room = room;
  return 0;
}

void unmap_file(FileView& view) {
  if (view.bytes != nullptr) ::munmap(view.bytes, view.length + view.room);
  view = FileView{};
}

void release_view_pages(const FileView& view, size_t offset, size_t length) {
  if (view.bytes == nullptr || offset >= view.length) return;
  if (length > view.length - offset) length = view.length - offset;
  const size_t page = page_size();
  const uintptr_t start = reinterpret_cast<uintptr_t>(view.bytes) + offset;
  const uintptr_t first = (start + page - 1) / page * page;
  const uintptr_t end = (start + length) / page * page;
  // Pages never written are the file's own: the next touch reads them back
  // from the page cache.
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

void set_view_extent(const FileView& view, bool whole) {
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
  if (view.bytes != nullptr) ::madvise(view.bytes, view.length, whole ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#else
  (void)view;
  (void)whole;
#endif
}

void load_view_pages(const FileView& view, size_t offset, size_t length) {
#ifdef MADV_POPULATE_READ
  if (view.bytes == nullptr || offset >= view.length) return;
  if (length > view.length - offset) length = view.length - offset;
  const size_t page = page_size();
  const uintptr_t start = (reinterpret_cast<uintptr_t>(view.bytes) + offset) / page * page;
  const uintptr_t end = reinterpret_cast<uintptr_t>(view.bytes) + offset + length;
  // Read-only page table entries: pages that the command did not change stay
  // the file's, no copy is made. An older kernel refuses (EINVAL); the pages
  // then come one fault at a time.
  ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_READ);
#else
  (void)view;
  (void)offset;
  (void)length;
#endif
}

void on_view_fault(void (*handler)()) {
  view_fault_handler = handler;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = on_bus_error;
  // The break signals wait while the handler cleans up: it ends the process.
  break_signals(action.sa_mask);
  ::sigaction(SIGBUS, &action, nullptr);
}

int share_file_range_at(int from, int to, uint64_t from_offset, uint64_t to_offset, uint64_t length) {
#ifdef FICLONERANGE
  struct file_clone_range range;
  range.src_fd = from;
  range.src_offset = from_offset;
  range.src_length = length;
  range.dest_offset = to_offset;
  for (;;) {
    if (::ioctl(to, FICLONERANGE, &range) == 0) return 0;
    if (errno != EINTR) return -1;
  }
#else
  (void)from;
  (void)to;
  (void)from_offset;
  (void)to_offset;
  (void)length;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

uint64_t share_block_size(int fd) {
  struct stat status;
  if (::fstat(fd, &status) != 0 || status.st_blksize <= 0) return 0;
  return static_cast<uint64_t>(status.st_blksize);
}

int try_lock_exclusive(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

int make_directory(const char* path) { return ::mkdir(path, 0777); }

int sync_directory(const char* path) {
  int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int result = ::fsync(fd);
  int saved = errno;
  ::close(fd);
  errno = saved;
  return result;
}

int list_directory(const char* path, std::vector<std::string>& names) {
  DIR* dir = ::opendir(path);
  if (dir == nullptr) return -1;
  int result = 0;
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) result = -1;
      break;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    names.emplace_back(name);
  }
  int saved = errno;
  ::closedir(dir);
  errno = saved;
  return result;
}

// --- text streams ----------------------------------------------------------

std::FILE* open_text_file(const char* path) { return std::fopen(path, "re"); }

std::FILE* open_stdin_copy() {
  int fd = ::dup(0);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, "r");
  if (stream == nullptr) {
    int saved = errno;
    ::close(fd);
    errno = saved;
  }
  return stream;
}

// --- environment and process -------------------------------------------------

std::string locale_charset() {
  // Only the character type is taken from the environment: messages, numbers
  // and collation stay those of the C locale, so nothing else the tool prints
  // changes with the user's settings.
  static const std::string name = [] {
    std::setlocale(LC_CTYPE, "");
    return std::string(nl_langinfo(CODESET));
  }();
  return name;
}

size_t locale_char_length(const char* text, size_t size) {
  locale_charset();  // the locale is set before its characters are measured
  std::mbstate_t state{};
  const size_t length = std::mbrlen(text, size, &state);
  if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2)) return 0;
  return length == 0 ? 1 : length;
}

struct CharsetConverter {
  iconv_t handle;
};

CharsetConverter* open_charset_converter(const char* to, const char* from) {
  const iconv_t handle = iconv_open(to, from);
  if (handle == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return new CharsetConverter{handle};
}

void close_charset_converter(CharsetConverter* converter) {
  if (converter == nullptr) return;
  iconv_close(converter->handle);
  delete converter;
}

int convert_charset(CharsetConverter* converter, const char*& in, size_t& in_left, char*& out, size_t& out_left) {
  // iconv takes the input as char** for historical reasons; it never writes it.
  char* from = const_cast<char*>(in);
  const size_t result = iconv(converter->handle, &from, &in_left, &out, &out_left);
  in = from;
  if (result != static_cast<size_t>(-1)) return 0;
  return errno;
}

// A character without a form in the target set, a byte sequence that is no
// character of the source set, and one cut off at the end: none of them can
// be converted.
bool is_unconvertible_error(int error_code) { return error_code == EILSEQ || error_code == EINVAL; }
bool is_output_full_error(int error_code) { return error_code == E2BIG; }

void native_arguments(int&, char**&) {}

const char* env_value(const char* name) { return std::getenv(name); }

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

int run_editor(const char* editor, const char* path) {
  // The shell reads the editor's text ("emacsclient -t", "code --wait");
  // the path comes in as "$1", so that no character of it is read as shell.
  const std::string command = std::string(editor) + " \"$1\"";
  // A break typed in the editor is the editor's (vi takes it to cancel a
  // command): while it runs, this process lets it pass, as system() does.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_int = {};
  struct sigaction old_quit = {};
  ::sigaction(SIGINT, &ignore, &old_int);
  ::sigaction(SIGQUIT, &ignore, &old_quit);
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGQUIT, SIG_DFL);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), "sh", path, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  bool waited = child > 0;
  while (waited && ::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) waited = false;
  }
  const int saved = errno;
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);
  errno = saved;
  if (!waited) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

bool executable_path(std::string& out) { return read_link("/proc/self/exe", out); }

long process_id() { return static_cast<long>(::getpid()); }

bool process_exists(long pid) {
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool host_name(std::string& out) {
  char buffer[256];
  if (::gethostname(buffer, sizeof buffer) != 0) return false;
  buffer[sizeof buffer - 1] = '\0';
  out = buffer;
  return true;
}

void sleep_one_second() {
  long ms = second_in_ms();
  struct timespec wait;
  wait.tv_sec = ms / 1000;
  wait.tv_nsec = (ms % 1000) * 1000000L;
  while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

void at_process_exit(void (*handler)()) { std::atexit(handler); }

void install_break_handler(void (*handler)()) {
  break_handler = handler;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = on_break_signal;
  // A second break while the handler cleans up waits for it: the handler ends
  // the process, so that second break never runs.
  break_signals(action.sa_mask);
  action.sa_flags = 0;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGHUP, &action, nullptr);
  ::sigaction(SIGQUIT, &action, nullptr);
  // A reader that went away (`tarvik ... | head`) would otherwise end the run
  // at its next write, with FastEcho's semaphore held or a save half done. The
  // write fails instead, as it does on DOS and OS/2, and the run finishes.
  ::signal(SIGPIPE, SIG_IGN);
  // Under a file-size limit the kernel would kill the run at the write, with
  // fastecho.new and FEBUSY left behind; ignored, the write fails with EFBIG
  // and the save cleans up.
  ::signal(SIGXFSZ, SIG_IGN);
}

BreakGuard::BreakGuard() {
  if (break_hold_depth++ == 0) {
    sigset_t set;
    break_signals(set);
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
  }
}

BreakGuard::~BreakGuard() {
  if (kept_) return;
  if (--break_hold_depth == 0) {
    sigset_t set;
    break_signals(set);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  }
}

void BreakGuard::hold_until_exit() { kept_ = true; }

// --- signal-safe calls ---------------------------------------------------------

int raw_write_stdout(const char* text, size_t size) { return raw_write_to(1, text, size); }

int raw_write_stderr(const char* text, size_t size) { return raw_write_to(2, text, size); }

void raw_close(int fd) { ::close(fd); }

void raw_remove(const char* path) { ::unlink(path); }

void raw_exit(int code) { ::_exit(code); }

}  // namespace platform
