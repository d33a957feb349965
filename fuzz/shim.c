/* Loaded into every fuzzed run (AFL_PRELOAD). AFL's fork server starts in a
 * constructor of the instrumented executable, before main; this library
 * stands between the C library's start and main, so what it does happens
 * afresh in every forked run:
 *
 *  - FUZZ_SHIM_PRISTINE=DIR: the working directory is made a copy of DIR
 *    first. Everything in it is removed but the names in FUZZ_SHIM_KEEP (the
 *    executable and the file AFL writes the case to, as paths relative to the
 *    working directory, separated by ':'), then DIR is copied in. An edit or
 *    an undo changes the fixed configuration that the next case expects, and
 *    leaves a fastecho.bak behind.
 *  - FUZZ_SHIM_WORDS=FILE: the words of the command line are those of FILE,
 *    the test case: its bytes split at every NUL (a NUL at the very end only
 *    ends the last word). The program name stays.
 *
 * fuzz/lib.sh does the same for the runs again, without this library.
 * Built by fuzz/run with the system's compiler, uninstrumented: what happens
 * here is no coverage of the tool. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

typedef int (*main_function)(int, char**, char**);
typedef int (*start_function)(main_function, int, char**, void (*)(void), void (*)(void), void (*)(void), void*);

static main_function real_main;
static const char* keep_list;
static size_t pristine_length;

/* Whether `path` ("./conf/fastecho.cfg") is one of the kept names. */
static int kept(const char* path) {
  if (path[0] == '.' && path[1] == '/') path += 2;
  const size_t length = strlen(path);
  for (const char* p = keep_list; p != NULL && *p != '\0';) {
    const char* end = strchr(p, ':');
    const size_t item = end != NULL ? (size_t)(end - p) : strlen(p);
    if (item == length && memcmp(p, path, length) == 0) return 1;
    p = end != NULL ? end + 1 : NULL;
  }
  return 0;
}

/* Depth first: a directory that holds a kept file stays (its rmdir fails). */
static int remove_entry(const char* path, const struct stat* info, int type, struct FTW* where) {
  (void)info;
  if (where->level == 0 || kept(path)) return 0;
  if (type == FTW_DP)
    rmdir(path);
  else
    unlink(path);
  return 0;
}

static void copy_file(const char* from, const char* to) {
  const int in = open(from, O_RDONLY);
  if (in < 0) return;
  const int out = open(to, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out >= 0) {
    char piece[65536];
    ssize_t got;
    while ((got = read(in, piece, sizeof piece)) > 0)
      if (write(out, piece, (size_t)got) != got) break;
    close(out);
  }
  close(in);
}

static int copy_entry(const char* path, const struct stat* info, int type, struct FTW* where) {
  (void)info;
  if (where->level == 0) return 0;
  const char* relative = path + pristine_length + 1;
  if (type == FTW_D)
    mkdir(relative, 0755);
  else if (type == FTW_F)
    copy_file(path, relative);
  return 0;
}

static void reset_directory(const char* pristine) {
  keep_list = getenv("FUZZ_SHIM_KEEP");
  nftw(".", remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  pristine_length = strlen(pristine);
  nftw(pristine, copy_entry, 16, FTW_PHYS);
}

/* The case's words behind the program name, or NULL when the case cannot be
 * read (the run then gets no words and shows the usage text). */
static char** words_of(const char* file, char* program, int* count) {
  const int fd = open(file, O_RDONLY);
  if (fd < 0) return NULL;
  size_t size = 0, room = 4096;
  char* text = malloc(room + 1);
  ssize_t got;
  while (text != NULL && (got = read(fd, text + size, room - size)) > 0) {
    size += (size_t)got;
    if (size == room) text = realloc(text, (room *= 2) + 1);
  }
  close(fd);
  if (text == NULL) return NULL;
  text[size] = '\0';
  size_t words = 0;
  for (size_t i = 0; i < size; ++i)
    if (text[i] == '\0' || i + 1 == size) ++words;
  char** argv = calloc(words + 2, sizeof *argv);
  if (argv == NULL) return NULL;
  argv[0] = program;
  size_t n = 1;
  for (size_t start = 0; start < size; start += strlen(text + start) + 1) argv[n++] = text + start;
  *count = (int)n;
  return argv;
}

static int shim_main(int argc, char** argv, char** envp) {
  const char* pristine = getenv("FUZZ_SHIM_PRISTINE");
  if (pristine != NULL) reset_directory(pristine);
  const char* words = getenv("FUZZ_SHIM_WORDS");
  if (words != NULL) {
    int count = 1;
    char** replaced = words_of(words, argv[0], &count);
    if (replaced != NULL) {
      argc = count;
      argv = replaced;
    } else {
      argc = 1;
      argv[1] = NULL;
    }
  }
  return real_main(argc, argv, envp);
}

int __libc_start_main(main_function main_fn, int argc, char** argv, void (*init)(void), void (*fini)(void),
                      void (*rtld_fini)(void), void* stack_end) {
  const start_function real_start = (start_function)dlsym(RTLD_NEXT, "__libc_start_main");
  if (real_start == NULL) {
    fprintf(stderr, "fuzz shim: no __libc_start_main to call\n");
    _exit(99);
  }
  real_main = main_fn;
  return real_start(shim_main, argc, argv, init, fini, rtld_fini, stack_end);
}
