// Runs measured commands and does the untimed file work around them.
#include "measure.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace bench {

namespace {

// A read-only descriptor is enough for fsync, and it is the only way to open a directory. The
// callers here pass directories: syncing one makes the names created or removed in it durable,
// which syncing a file's own data need not do.
bool sync_path(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

// Purely textual: "a.cfg" gives ".", "/a.cfg" gives "/", and "/tmp/a.cfg" gives "/tmp".
std::string dir_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// The launcher opens the three streams itself; only its own standard output comes back here,
// through a pipe, carrying the one-line report. `argv` must not be empty, as the failure message
// names its first entry. On false, `sample` may be partly filled.
bool run_measured(const std::string& launcher, const std::vector<std::string>& argv, const std::string& in,
                  const std::string& out, const std::string& err, const std::vector<std::string>& env,
                  Sample& sample, std::string& error) {
  std::vector<std::string> full = {launcher, in, out, err};
  full.insert(full.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  // The pointers lead into the strings of `full`, so it must not grow or change from here until
  // the spawn is done. The same holds for `env_copy` below.
  for (std::string& a : full) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> env_copy = env;
  std::vector<char*> envp;
  for (std::string& e : env_copy) envp.push_back(e.data());
  envp.push_back(nullptr);

  int pipe_fds[2];
  // Close-on-exec keeps both pipe ends out of the launcher. The copy that dup2 makes as descriptor
  // 1 loses the flag and stays open there.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, launcher.c_str(), &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The write end must be closed here before reading: while this process holds it, the read loop
  // would never see the end of the pipe.
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    error = "can't run " + launcher + ": " + std::strerror(spawned);
    return false;
  }
  std::string report;
  char buffer[256];
  ssize_t n;
  // Reading to the end comes before waitpid, so the launcher can't block on a full pipe while it
  // is being waited for.
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    report.append(buffer, static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  long long ns = 0;
  std::istringstream line(report);
  // A nonzero status here is the launcher's own failure; the command's status is the first number
  // of the report. "1 2500000 2048" means exit code 1, 2.5 ms and 2048 KiB.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !(line >> sample.exit_code >> ns >> sample.rss_kib)) {
    error = "the launcher failed on " + argv.front();
    return false;
  }
  sample.ms = static_cast<double>(ns) / 1e6;
  return true;
}

// Output is appended, so several calls can share one log. A shell that was ended by a signal, or
// could not be started at all (-1), gives 128.
int run_setup(const std::string& command_line, const std::string& log) {
  std::string full = command_line + " >>'" + log + "' 2>&1";
  int status = std::system(full.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Removing the name first gives the new file an inode of its own. Truncating alone would reuse
  // the old one and change it under its other hard links too.
  unlink(path.c_str());
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == bytes.size() && fsync(fd) == 0;
  // close stands first so that it runs even when the write failed. The directory is synced last,
  // since the file's name is new.
  return close(fd) == 0 && ok && sync_path(dir_of(path));
}

// `to` is removed before `from` is opened, so the two must not name the same file.
bool fresh_copy(const std::string& from, const std::string& to) {
  unlink(to.c_str());
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  if (fstat(in, &st) != 0) {
    close(in);
    return false;
  }
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    close(in);
    return false;
  }
  // In the kernel: a real copy on ext4, shared blocks on XFS and btrfs, which
  // is what a file restored from a backup looks like there as well.
  // Between two file systems the kernel refuses (EXDEV); then read and write.
  off_t left = st.st_size;
  bool ok = true;
  bool in_kernel = true;
  static char buffer[1 << 20];
  while (left > 0) {
    ssize_t n;
    if (in_kernel) {
      // Null offsets make the kernel advance both files' own positions, so the read and write
      // branch can take over at the same place, with `left` still right.
      n = copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
      if (n < 0 && (errno == EXDEV || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL)) {
        in_kernel = false;
        continue;
      }
    } else {
      n = read(in, buffer, sizeof buffer);
      if (n > 0 && write(out, buffer, static_cast<size_t>(n)) != n) n = -1;
    }
    if (n < 0 && errno == EINTR) continue;
    // Zero means the source ended before the size fstat gave; the copy would be short, so it
    // counts as a failure.
    if (n <= 0) {
      ok = false;
      break;
    }
    left -= n;
  }
  close(in);
  ok = ok && fsync(out) == 0;
  return close(out) == 0 && ok && sync_path(dir_of(to));
}

void remove_durably(const std::string& dir, const std::vector<std::string>& names) {
  for (const std::string& name : names) unlink((dir + "/" + name).c_str());
  sync_path(dir);
}

bool read_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

uint64_t file_hash(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  uint64_t h = 0xCBF29CE484222325ull;
  static unsigned char buffer[1 << 20];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0)
    for (ssize_t i = 0; i < n; ++i) h = (h ^ buffer[i]) * 0x100000001B3ull;
  close(fd);
  return h;
}

bool file_exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

long file_size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Walks the file's extent map in batches and adds up the parts not flagged as shared. An empty
// file skips the loop and gives 0.
long unshared_bytes(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return -1;
  }
  constexpr unsigned BATCH = 256;
  std::vector<unsigned char> buffer(sizeof(struct fiemap) + BATCH * sizeof(struct fiemap_extent));
  auto* map = reinterpret_cast<struct fiemap*>(buffer.data());
  const uint64_t end = static_cast<uint64_t>(st.st_size);
  uint64_t start = 0, own = 0;
  bool ok = true, last = false;
  while (ok && !last && start < end) {
    // The kernel writes its answer into the same struct, so the request is built afresh for each
    // batch.
    std::fill(buffer.begin(), buffer.end(), 0);
    map->fm_start = start;
    map->fm_length = end - start;
    // Flushes the file first, so that data still waiting for its blocks is mapped as well.
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = BATCH;
    ok = ioctl(fd, FS_IOC_FIEMAP, map) == 0 && map->fm_mapped_extents > 0;
    const uint64_t batch_start = start;
    for (unsigned i = 0; ok && i < map->fm_mapped_extents; ++i) {
      const struct fiemap_extent& extent = map->fm_extents[i];
      // The extents are whole blocks; the file's last one counts to its end.
      const uint64_t from = std::max<uint64_t>(extent.fe_logical, start);
      // A 5000-byte file in one 8192-byte extent counts 5000.
      const uint64_t to = std::min<uint64_t>(extent.fe_logical + extent.fe_length, end);
      if (to > from && (extent.fe_flags & FIEMAP_EXTENT_SHARED) == 0) own += to - from;
      start = std::max(start, to);
      last = last || (extent.fe_flags & FIEMAP_EXTENT_LAST) != 0;
    }
    // A batch that did not move `start` ends the walk, or the same request would repeat forever.
    last = last || start == batch_start;
  }
  close(fd);
  return ok ? static_cast<long>(own) : -1;
}

// "a/b/c" makes "a", then "a/b", then "a/b/c". Starting at 1 keeps a leading slash from yielding
// an empty name.
bool make_dirs(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

std::string file_system_of(const std::string& path) {
  char resolved[4096];
  if (realpath(path.c_str(), resolved) == nullptr) return "unknown";
  const std::string target = resolved;
  std::ifstream mounts("/proc/self/mountinfo");
  std::string line, best_point, best_type = "unknown";
  while (std::getline(mounts, line)) {
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::istringstream words(line);
    std::string id, parent, dev, root, point, word;
    words >> id >> parent >> dev >> root >> point;
    // The number of optional fields varies, so the type is found by the lone "-" before it.
    while (words >> word && word != "-") {
    }
    std::string type;
    words >> type;
    // The slash test keeps a mount at "/mnt/a" from claiming "/mnt/ab/file".
    const bool inside = target == point || point == "/" ||
                        (target.compare(0, point.size(), point) == 0 && target[point.size()] == '/');
    // The longest mount point wins; with equal ones the later line does, as a later mount covers
    // the earlier.
    if (inside && point.size() >= best_point.size()) best_point = point, best_type = type;
  }
  return best_type;
}

std::string machine_line() {
  std::string model = "unknown CPU";
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) != 0) continue;
    size_t colon = line.find(':');
    if (colon != std::string::npos) model = line.substr(line.find_first_not_of(' ', colon + 1));
    break;
  }
  struct utsname names;
  std::string kernel = uname(&names) == 0 ? std::string(names.sysname) + " " + names.release : "unknown kernel";
  // The processors online (the benchmark itself keeps to one of them).
  const long processors = sysconf(_SC_NPROCESSORS_ONLN);
  return std::to_string(processors) + " × " + model + ", " + kernel;
}

}  // namespace bench
