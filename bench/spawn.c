// bench_spawn: runs one command and reports its wall time and peak RSS.
//
//   bench_spawn <stdin> <stdout> <stderr> <program> [<argument> ...]
//
// The command's standard streams are opened before the clock starts (the
// output files truncated), so neither the truncation nor this launcher's own
// start-up is timed. It prints one line: the exit status (128 + the signal when
// a signal ended it), the wall time in nanoseconds and the peak resident set in
// KiB, as wait4 gives them.
//
// Why a launcher of its own: the kernel carries the resident set of the address
// space a child leaves at exec into the child's peak (fork copies the parent's
// page tables, vfork shares them). Started from the benchmark, which has held a
// 143 MB configuration, every child would show at least that; started from this
// small static program, a child shows its own peak.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static int open_or_die(const char* path, int flags) {
  int fd = open(path, flags | O_CLOEXEC, 0644);
  if (fd < 0) {
    fprintf(stderr, "bench_spawn: can't open %s: %s\n", path, strerror(errno));
    _exit(120);
  }
  return fd;
}

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: bench_spawn <stdin> <stdout> <stderr> <program> [<argument> ...]\n");
    return 120;
  }
  int in = open_or_die(argv[1], O_RDONLY);
  int out = open_or_die(argv[2], O_WRONLY | O_CREAT | O_TRUNC);
  int err = open_or_die(argv[3], O_WRONLY | O_CREAT | O_TRUNC);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);

  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid;
  int spawned = posix_spawnp(&pid, argv[4], &actions, NULL, argv + 4, environ);
  if (spawned != 0) {
    fprintf(stderr, "bench_spawn: can't run %s: %s\n", argv[4], strerror(spawned));
    return 121;
  }
  int status = 0;
  struct rusage usage;
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      fprintf(stderr, "bench_spawn: wait4: %s\n", strerror(errno));
      return 122;
    }
  }
  clock_gettime(CLOCK_MONOTONIC, &end);

  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  long long ns = (long long)(end.tv_sec - start.tv_sec) * 1000000000LL + (end.tv_nsec - start.tv_nsec);
  printf("%d %lld %ld\n", code, ns, usage.ru_maxrss);
  return 0;
}
