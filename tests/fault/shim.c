/* Fault injection for the command tests: preloaded into the tool with
 * LD_PRELOAD, it makes chosen C-library calls fail with a chosen error when
 * they touch a file whose path ends with a chosen name. The faults come from
 * the environment variable TARVIK_FAULT; the forms are in README.md beside
 * this file. Without TARVIK_FAULT every call passes straight through.
 *
 * The tool is single-threaded, so the shim keeps its state in plain statics. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

enum call_kind { CALL_OPEN, CALL_READ, CALL_WRITE, CALL_FSYNC, CALL_CLOSE, CALL_RENAME, CALL_LINK, CALL_UNLINK, CALL_MKDIR, CALL_MMAP };

static const char* const call_names[] = {"open", "read", "write", "fsync", "close", "rename", "link", "unlink", "mkdir", "mmap"};
#define CALL_KINDS (sizeof call_names / sizeof call_names[0])

#define MAX_FAULTS 16
#define MAX_NAME 256
#define MAX_TRACKED_FDS 1024

struct fault {
  enum call_kind call;
  char name[MAX_NAME];
  int error;
  long after;     /* matching calls that pass before the fault strikes */
  long times;     /* failures before the fault lets calls pass again; -1: no end */
  long limit;     /* write only: bytes let through before writes fail; -1: none */
  long delay_ms;  /* wait before the call strikes */
  int writing;    /* open only: strikes only opens that ask for write access */
  long cut;       /* mmap and read only: the file is cut to this length; -1: not */
  int kill;       /* the process is killed (SIGKILL) when the fault strikes */
  long seen;      /* matching calls so far */
  long failed;    /* failures so far */
  long written;   /* bytes written through matching descriptors */
};

static struct fault faults[MAX_FAULTS];
static int fault_count;
static int initialised;
/* Bit i set: the descriptor was opened on a path that fault i names. */
static unsigned tracked[MAX_TRACKED_FDS];

static const struct {
  const char* name;
  int value;
} error_names[] = {
    {"ENOSPC", ENOSPC}, {"EACCES", EACCES}, {"EPERM", EPERM},     {"EIO", EIO},
    {"EEXIST", EEXIST}, {"ENOENT", ENOENT}, {"EBUSY", EBUSY},     {"EAGAIN", EAGAIN},
    {"EROFS", EROFS},   {"EDQUOT", EDQUOT}, {"EXDEV", EXDEV},     {"EMLINK", EMLINK},
    {"ENOTSUP", ENOTSUP}, {"EOPNOTSUPP", EOPNOTSUPP}, {"ENOSYS", ENOSYS}, {"EISDIR", EISDIR},
    {"ENOTDIR", ENOTDIR}, {"ENAMETOOLONG", ENAMETOOLONG}, {"EINTR", EINTR}, {"EFBIG", EFBIG},
    {"ENOMEM", ENOMEM}, {"EMFILE", EMFILE}, {"EINVAL", EINVAL},   {"EBADF", EBADF},
    {"ENODEV", ENODEV},
};

static void complain(const char* what, const char* text) {
  /* Reaches the test as a line on standard error it does not expect. */
  fprintf(stderr, "fault shim: %s: %s\n", what, text);
}

static int parse_error(const char* text, int* out) {
  if (strcmp(text, "PASS") == 0) {
    *out = 0;
    return 0;
  }
  for (size_t i = 0; i < sizeof error_names / sizeof error_names[0]; ++i) {
    if (strcmp(text, error_names[i].name) == 0) {
      *out = error_names[i].value;
      return 0;
    }
  }
  char* end = NULL;
  long value = strtol(text, &end, 10);
  if (end != text && *end == '\0' && value > 0) {
    *out = (int)value;
    return 0;
  }
  return -1;
}

static int parse_option(struct fault* f, const char* text) {
  char* end = NULL;
  long* target = NULL;
  const char* value = NULL;
  if (strncmp(text, "after=", 6) == 0) {
    target = &f->after;
    value = text + 6;
  } else if (strncmp(text, "times=", 6) == 0) {
    target = &f->times;
    value = text + 6;
  } else if (strncmp(text, "limit=", 6) == 0) {
    target = &f->limit;
    value = text + 6;
  } else if (strcmp(text, "writing") == 0) {
    f->writing = 1;
    return 0;
  } else if (strcmp(text, "kill") == 0) {
    f->kill = 1;
    return 0;
  } else if (strncmp(text, "cut=", 4) == 0) {
    target = &f->cut;
    value = text + 4;
  } else if (strncmp(text, "delay=", 6) == 0) {
    target = &f->delay_ms;
    value = text + 6;
  } else {
    return -1;
  }
  long n = strtol(value, &end, 10);
  if (end == value || *end != '\0' || n < 0) return -1;
  *target = n;
  return 0;
}

/* One fault: call:name:ERROR[:option]... */
static void parse_fault(char* text) {
  if (fault_count == MAX_FAULTS) {
    complain("too many faults", text);
    return;
  }
  struct fault f;
  memset(&f, 0, sizeof f);
  f.times = -1;
  f.limit = -1;
  f.cut = -1;
  char* saveptr = NULL;
  char* call = strtok_r(text, ":", &saveptr);
  char* name = strtok_r(NULL, ":", &saveptr);
  char* error = strtok_r(NULL, ":", &saveptr);
  if (!call || !name || !error) {
    complain("expected call:name:ERROR", call ? call : "");
    return;
  }
  size_t kind = 0;
  while (kind < CALL_KINDS && strcmp(call, call_names[kind]) != 0) ++kind;
  if (kind == CALL_KINDS) {
    complain("unknown call", call);
    return;
  }
  f.call = (enum call_kind)kind;
  if (strlen(name) >= MAX_NAME) {
    complain("name too long", name);
    return;
  }
  strcpy(f.name, name);
  if (parse_error(error, &f.error) != 0) {
    complain("unknown error", error);
    return;
  }
  for (char* option; (option = strtok_r(NULL, ":", &saveptr)) != NULL;) {
    if (parse_option(&f, option) != 0) {
      complain("unknown option", option);
      return;
    }
  }
  if (f.limit >= 0 && f.call != CALL_WRITE) {
    complain("limit= is for write only", f.name);
    return;
  }
  if (f.cut >= 0 && f.call != CALL_MMAP && f.call != CALL_READ) {
    complain("cut= is for mmap and read only", f.name);
    return;
  }
  faults[fault_count++] = f;
}

static void init(void) {
  if (initialised) return;
  initialised = 1;
  const char* env = getenv("TARVIK_FAULT");
  if (!env || !*env) return;
  char buffer[4096];
  if (strlen(env) >= sizeof buffer) {
    complain("TARVIK_FAULT too long", "");
    return;
  }
  strcpy(buffer, env);
  char* saveptr = NULL;
  for (char* one = strtok_r(buffer, ",", &saveptr); one; one = strtok_r(NULL, ",", &saveptr)) parse_fault(one);
}

__attribute__((constructor)) static void shim_load(void) { init(); }

static int ends_with(const char* path, const char* name) {
  if (!path) return 0;
  size_t path_length = strlen(path);
  size_t name_length = strlen(name);
  return path_length >= name_length && strcmp(path + path_length - name_length, name) == 0;
}

/* Holds the call back; a signal that arrives meanwhile is handled at once
 * unless the program holds it back itself. */
static void pause_for(long ms) {
  struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&wait, NULL);
}

/* Counts a matching call of the fault; true when it strikes now (after its
 * delay). A `kill` fault ends the process here instead, before the call is
 * made, as a kill -9 or a power cut would end it at that point. */
static int strikes(struct fault* f) {
  ++f->seen;
  if (f->seen <= f->after) return 0;
  if (f->times >= 0 && f->failed >= f->times) return 0;
  ++f->failed;
  if (f->delay_ms > 0) pause_for(f->delay_ms);
  if (f->kill) raise(SIGKILL);
  return 1;
}

/* The first fault of kind `call` whose name ends one of the paths and that
 * strikes now, or NULL. */
static struct fault* path_fault_for(enum call_kind call, const char* path, const char* second_path,
                                    int read_only_open) {
  init();
  for (int i = 0; i < fault_count; ++i) {
    struct fault* f = &faults[i];
    if (f->call != call) continue;
    if (f->writing && read_only_open) continue;
    if (!ends_with(path, f->name) && !ends_with(second_path, f->name)) continue;
    if (strikes(f)) return f;
  }
  return NULL;
}

static struct fault* path_fault(enum call_kind call, const char* path, const char* second_path) {
  return path_fault_for(call, path, second_path, 0);
}

/* The fault for an open with these flags. */
static struct fault* open_fault(const char* path, int flags) {
  return path_fault_for(CALL_OPEN, path, NULL, (flags & O_ACCMODE) == O_RDONLY);
}

static struct fault* fd_fault(enum call_kind call, int fd) {
  init();
  if (fd < 0 || fd >= MAX_TRACKED_FDS || tracked[fd] == 0) return NULL;
  for (int i = 0; i < fault_count; ++i) {
    struct fault* f = &faults[i];
    if (f->call != call || !(tracked[fd] & (1u << i))) continue;
    if (f->limit >= 0) continue; /* byte-limited writes are handled by write() */
    if (strikes(f)) return f;
  }
  return NULL;
}

/* Remembers which faults a newly opened descriptor falls under. */
static void track(int fd, const char* path) {
  if (fd < 0 || fd >= MAX_TRACKED_FDS) return;
  tracked[fd] = 0;
  for (int i = 0; i < fault_count; ++i) {
    if (faults[i].call != CALL_OPEN && faults[i].call != CALL_RENAME && faults[i].call != CALL_LINK &&
        faults[i].call != CALL_UNLINK && faults[i].call != CALL_MKDIR && ends_with(path, faults[i].name)) {
      tracked[fd] |= 1u << i;
    }
  }
}

/* The C library's own functions behind the shim's, looked up when the shim is
 * loaded: dlsym may allocate, and a wrapper's first call may come from the
 * program's break handler (its cleanup unlinks and closes), which may have cut
 * into malloc. */
static const char* const real_names[] = {
    "open",     "open64",   "openat",    "openat64", "__open_2", "__open64_2", "__openat_2", "read",
    "pread",    "pread64",  "write",     "pwrite",   "pwrite64", "fsync",      "fdatasync",  "close",
    "mmap",     "mmap64",   "rename",    "renameat", "renameat2", "link",      "linkat",     "unlink",
    "unlinkat", "remove",   "mkdir",     "mkdirat"};
#define REAL_COUNT (sizeof real_names / sizeof real_names[0])
static void* real_functions[REAL_COUNT];

__attribute__((constructor)) static void find_real_functions(void) {
  for (size_t i = 0; i < REAL_COUNT; ++i) real_functions[i] = dlsym(RTLD_NEXT, real_names[i]);
}

static void* real_function(const char* name) {
  for (size_t i = 0; i < REAL_COUNT; ++i)
    if (strcmp(real_names[i], name) == 0 && real_functions[i] != NULL) return real_functions[i];
  return dlsym(RTLD_NEXT, name); /* a name the table lacks: looked up now */
}

/* The C library's own function behind the shim's. dlsym hands back an object
 * pointer; it is copied into the function pointer bytewise, as POSIX allows. */
#define NEXT(type, symbol)                            \
  static type real_##symbol;                          \
  if (!real_##symbol) {                               \
    void* found = real_function(#symbol);             \
    memcpy(&real_##symbol, &found, sizeof found);     \
  }

static int fail_with(const struct fault* f) {
  errno = f->error;
  return -1;
}

/* A fault that strikes and makes the call fail (PASS faults only delay it). */
#define FAILS(f) ((f) != NULL && (f)->error != 0)

/* --- open ------------------------------------------------------------------ */

typedef int (*open_fn)(const char*, int, ...);
typedef int (*openat_fn)(int, const char*, int, ...);
typedef int (*open2_fn)(const char*, int);
typedef int (*openat2_fn)(int, const char*, int);

static mode_t mode_argument(int flags, va_list args) {
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) return (mode_t)va_arg(args, int);
  return 0;
}

#define OPEN_WRAPPER(symbol)                                  \
  int symbol(const char* path, int flags, ...) {              \
    va_list args;                                             \
    va_start(args, flags);                                    \
    mode_t mode = mode_argument(flags, args);                 \
    va_end(args);                                             \
    struct fault* f = open_fault(path, flags);      \
    if (FAILS(f)) return fail_with(f);                        \
    NEXT(open_fn, symbol);                                    \
    int fd = real_##symbol(path, flags, mode);                \
    track(fd, path);                                          \
    return fd;                                                \
  }

#define OPENAT_WRAPPER(symbol)                                      \
  int symbol(int dir, const char* path, int flags, ...) {           \
    va_list args;                                                   \
    va_start(args, flags);                                          \
    mode_t mode = mode_argument(flags, args);                       \
    va_end(args);                                                   \
    struct fault* f = open_fault(path, flags);            \
    if (FAILS(f)) return fail_with(f);                              \
    NEXT(openat_fn, symbol);                                        \
    int fd = real_##symbol(dir, path, flags, mode);                 \
    track(fd, path);                                                \
    return fd;                                                      \
  }

OPEN_WRAPPER(open)
OPEN_WRAPPER(open64)
OPENAT_WRAPPER(openat)
OPENAT_WRAPPER(openat64)

/* The _FORTIFY_SOURCE entry points. */
int __open_2(const char* path, int flags) {
  struct fault* f = open_fault(path, flags);
  if (FAILS(f)) return fail_with(f);
  NEXT(open2_fn, __open_2);
  int fd = real___open_2(path, flags);
  track(fd, path);
  return fd;
}

int __open64_2(const char* path, int flags) {
  struct fault* f = open_fault(path, flags);
  if (FAILS(f)) return fail_with(f);
  NEXT(open2_fn, __open64_2);
  int fd = real___open64_2(path, flags);
  track(fd, path);
  return fd;
}

int __openat_2(int dir, const char* path, int flags) {
  struct fault* f = open_fault(path, flags);
  if (FAILS(f)) return fail_with(f);
  NEXT(openat2_fn, __openat_2);
  int fd = real___openat_2(dir, path, flags);
  track(fd, path);
  return fd;
}

int creat(const char* path, mode_t mode) { return open(path, O_CREAT | O_WRONLY | O_TRUNC, mode); }
int creat64(const char* path, mode_t mode) { return open(path, O_CREAT | O_WRONLY | O_TRUNC, mode); }

static void cut_file(int fd, long length);

/* A read fault with `cut=`: the file is cut short before the read is made. */
static struct fault* read_fault(int fd) {
  struct fault* f = fd_fault(CALL_READ, fd);
  if (f != NULL && f->cut >= 0) cut_file(fd, f->cut);
  return f;
}

/* --- descriptors ----------------------------------------------------------- */

typedef ssize_t (*read_fn)(int, void*, size_t);
typedef ssize_t (*write_fn)(int, const void*, size_t);
typedef int (*fd_fn)(int);

ssize_t read(int fd, void* buffer, size_t size) {
  struct fault* f = read_fault(fd);
  if (FAILS(f)) return fail_with(f);
  NEXT(read_fn, read);
  return real_read(fd, buffer, size);
}

typedef ssize_t (*pread_fn)(int, void*, size_t, off_t);

/* The small build reads records at explicit offsets. */
ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
  struct fault* f = read_fault(fd);
  if (FAILS(f)) return fail_with(f);
  NEXT(pread_fn, pread);
  return real_pread(fd, buffer, size, offset);
}

ssize_t pread64(int fd, void* buffer, size_t size, off_t offset) {
  struct fault* f = read_fault(fd);
  if (FAILS(f)) return fail_with(f);
  NEXT(pread_fn, pread64);
  return real_pread64(fd, buffer, size, offset);
}

ssize_t write(int fd, const void* buffer, size_t size) {
  NEXT(write_fn, write);
  init();
  if (fd >= 0 && fd < MAX_TRACKED_FDS && tracked[fd] != 0) {
    for (int i = 0; i < fault_count; ++i) {
      struct fault* f = &faults[i];
      if (f->call != CALL_WRITE || !(tracked[fd] & (1u << i))) continue;
      if (f->limit < 0) {
        if (strikes(f) && f->error != 0) return fail_with(f);
        continue;
      }
      /* A disk that fills up: writes go through until the limit, the one that
       * reaches it is cut short, and every later one fails. */
      ++f->seen;
      if (f->seen <= f->after) continue;
      long room = f->limit - f->written;
      if (room <= 0) return fail_with(f);
      if ((size_t)room < size) size = (size_t)room;
      ssize_t done = real_write(fd, buffer, size);
      if (done > 0) f->written += done;
      return done;
    }
  }
  return real_write(fd, buffer, size);
}

typedef ssize_t (*pwrite_fn)(int, const void*, size_t, off_t);

/* A save that shares blocks writes the changed ones at their offsets. */
ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
  struct fault* f = fd_fault(CALL_WRITE, fd);
  if (FAILS(f)) return fail_with(f);
  NEXT(pwrite_fn, pwrite);
  return real_pwrite(fd, buffer, size, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t size, off_t offset) {
  struct fault* f = fd_fault(CALL_WRITE, fd);
  if (FAILS(f)) return fail_with(f);
  NEXT(pwrite_fn, pwrite64);
  return real_pwrite64(fd, buffer, size, offset);
}

int fsync(int fd) {
  struct fault* f = fd_fault(CALL_FSYNC, fd);
  if (FAILS(f)) return fail_with(f);
  NEXT(fd_fn, fsync);
  return real_fsync(fd);
}

int fdatasync(int fd) {
  struct fault* f = fd_fault(CALL_FSYNC, fd);
  if (FAILS(f)) return fail_with(f);
  NEXT(fd_fn, fdatasync);
  return real_fdatasync(fd);
}

int close(int fd) {
  struct fault* f = fd_fault(CALL_CLOSE, fd);
  NEXT(fd_fn, close);
  if (fd >= 0 && fd < MAX_TRACKED_FDS) tracked[fd] = 0;
  /* As on Linux, a close that reports an error has released the descriptor. */
  int result = real_close(fd);
  if (FAILS(f)) return fail_with(f);
  return result;
}

/* --- mappings ---------------------------------------------------------------- */

typedef void* (*mmap_fn)(void*, size_t, int, int, int, off_t);

/* Another program cuts the file short: through a second handle on the same
 * file, so that a descriptor opened for reading only will do. */
static void cut_file(int fd, long length) {
  char self[64];
  snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  NEXT(open_fn, open);
  int other = real_open(self, O_WRONLY | O_CLOEXEC, 0);
  if (other < 0) {
    complain("can't cut the mapped file", strerror(errno));
    return;
  }
  if (ftruncate(other, (off_t)length) != 0) complain("can't cut the mapped file", strerror(errno));
  NEXT(fd_fn, close);
  real_close(other);
}

static void* mapped(void* address, size_t length, int protection, int flags, int fd, off_t offset, int large) {
  /* Anonymous mappings pass untouched: a sanitizer's runtime makes them
   * before the environment can be read, and the faults would be lost. */
  struct fault* f = fd >= 0 ? fd_fault(CALL_MMAP, fd) : NULL;
  if (FAILS(f)) {
    errno = f->error;
    return MAP_FAILED;
  }
  void* view;
  if (large) {
    NEXT(mmap_fn, mmap64);
    view = real_mmap64(address, length, protection, flags, fd, offset);
  } else {
    NEXT(mmap_fn, mmap);
    view = real_mmap(address, length, protection, flags, fd, offset);
  }
  if (f != NULL && f->cut >= 0 && view != MAP_FAILED) cut_file(fd, f->cut);
  return view;
}

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  return mapped(address, length, protection, flags, fd, offset, 0);
}

void* mmap64(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  return mapped(address, length, protection, flags, fd, offset, 1);
}

/* --- names ------------------------------------------------------------------ */

typedef int (*two_path_fn)(const char*, const char*);
typedef int (*two_path_at_fn)(int, const char*, int, const char*);
typedef int (*two_path_at_flags_fn)(int, const char*, int, const char*, unsigned);
typedef int (*linkat_fn)(int, const char*, int, const char*, int);
typedef int (*path_fn)(const char*);
typedef int (*path_at_fn)(int, const char*, int);
typedef int (*mkdir_fn)(const char*, mode_t);
typedef int (*mkdirat_fn)(int, const char*, mode_t);

int rename(const char* from, const char* to) {
  struct fault* f = path_fault(CALL_RENAME, from, to);
  if (FAILS(f)) return fail_with(f);
  NEXT(two_path_fn, rename);
  return real_rename(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  struct fault* f = path_fault(CALL_RENAME, from, to);
  if (FAILS(f)) return fail_with(f);
  NEXT(two_path_at_fn, renameat);
  return real_renameat(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  struct fault* f = path_fault(CALL_RENAME, from, to);
  if (FAILS(f)) return fail_with(f);
  NEXT(two_path_at_flags_fn, renameat2);
  return real_renameat2(from_dir, from, to_dir, to, flags);
}

int link(const char* existing, const char* new_name) {
  struct fault* f = path_fault(CALL_LINK, existing, new_name);
  if (FAILS(f)) return fail_with(f);
  NEXT(two_path_fn, link);
  return real_link(existing, new_name);
}

int linkat(int from_dir, const char* existing, int to_dir, const char* new_name, int flags) {
  struct fault* f = path_fault(CALL_LINK, existing, new_name);
  if (FAILS(f)) return fail_with(f);
  NEXT(linkat_fn, linkat);
  return real_linkat(from_dir, existing, to_dir, new_name, flags);
}

int unlink(const char* path) {
  struct fault* f = path_fault(CALL_UNLINK, path, NULL);
  if (FAILS(f)) return fail_with(f);
  NEXT(path_fn, unlink);
  return real_unlink(path);
}

int unlinkat(int dir, const char* path, int flags) {
  struct fault* f = path_fault(CALL_UNLINK, path, NULL);
  if (FAILS(f)) return fail_with(f);
  NEXT(path_at_fn, unlinkat);
  return real_unlinkat(dir, path, flags);
}

/* glibc's remove() reaches unlink inside the library, past the shim. */
int remove(const char* path) {
  struct fault* f = path_fault(CALL_UNLINK, path, NULL);
  if (FAILS(f)) return fail_with(f);
  NEXT(path_fn, remove);
  return real_remove(path);
}

int mkdir(const char* path, mode_t mode) {
  struct fault* f = path_fault(CALL_MKDIR, path, NULL);
  if (FAILS(f)) return fail_with(f);
  NEXT(mkdir_fn, mkdir);
  return real_mkdir(path, mode);
}

int mkdirat(int dir, const char* path, mode_t mode) {
  struct fault* f = path_fault(CALL_MKDIR, path, NULL);
  if (FAILS(f)) return fail_with(f);
  NEXT(mkdirat_fn, mkdirat);
  return real_mkdirat(dir, path, mode);
}
