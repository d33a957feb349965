// Runs copies of the tool in throw-away directories for the command tests:
// the POSIX host's processes (fork, exec, pipes) and directories.
#include "harness/command_run.h"
#include "harness/command_run_host.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

namespace {

// A run that takes longer than this is hung (a wait that the short test second
// does not shorten); it is killed so that the suite still ends.
constexpr int HANG_LIMIT_MS = 120000;

// An empty TMPDIR counts as unset; used as it is, it would put the test directories directly under
// "/".
std::string temp_root() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && dir[0] != '\0' ? dir : "/tmp";
}

bool copy_executable(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  // Inserting an empty buffer sets the stream's fail bit, so an empty source is reported as a
  // failed copy.
  out << in.rdbuf();
  // The close comes before good() so that errors in the final flush count, and before any exec, as
  // a file still open for writing cannot be executed.
  out.close();
  return out.good() && ::chmod(to.c_str(), 0755) == 0;
}

// Creates each prefix that ends before a slash, outermost first: "bin/fe" creates "bin" but not
// "fe". Results of mkdir are ignored because an existing directory is normal; callers notice a
// missing one by their own next check.
void make_parents(const std::string& root, const std::string& relative) {
  for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1))
    ::mkdir((root + "/" + relative.substr(0, slash)).c_str(), 0755);
}

// Everything a child needs, prepared before fork so that the child only makes
// async-signal-safe calls.
struct Child {
  std::string exe;
  std::string cwd;
  std::vector<std::string> args;  // argv, argv[0] included
  std::vector<std::string> env;
  std::string stdin_text;
  bool merge_stderr = false;
  long file_size_limit = 0;
  pid_t pid = -1;
  // -1 means closed or handed over; drive polls the others until all of them are -1.
  int in_fd = -1, out_fd = -1, err_fd = -1;  // parent's ends
  int held_in_fd = -1;  // standard input written in full but kept open (RunOptions::stdin_stays_open)
  bool stdin_stays_open = false;
  std::string stdout_path;
  bool stdout_unread = false;
  // Bytes of stdin_text already accepted by the pipe; a write may take just a part of the rest.
  size_t in_written = 0;
  bool signalled = false;
  int status = 0;
  // Set once the child is reaped. Its pid may then belong to another process, so it must not be
  // signalled any more.
  bool done = false;
  RunResult result;
};

// Resets the caller's descriptor, so a second close does nothing and cannot hit a reused number.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Standard input is written: it ends here, or stays open without more to come.
void finish_stdin(Child& c) {
  // A held descriptor leaves in_fd because an empty pipe is writable at every poll, which would
  // turn drive's loop into a busy wait.
  if (c.stdin_stays_open) {
    c.held_in_fd = c.in_fd;
    c.in_fd = -1;
  } else {
    close_fd(c.in_fd);
  }
}

void prepare(const CommandDir& dir, const std::vector<std::string>& args, const RunOptions& options, Child& c) {
  c.exe = dir.path() + "/" + options.binary_name;
  // An executable already in place is used as it is, which lets a test put its own script there
  // before the run.
  if (::access(c.exe.c_str(), X_OK) != 0) {
    // A run under another name or from another directory gets its copy here.
    make_parents(dir.path(), options.binary_name);
    if (!copy_executable(tarvik_binary(), c.exe)) ADD_FAILURE() << "can't copy the binary to " << c.exe;
  }
  // The working directory is not created here; if it is missing, the child reports it on standard
  // error and exits with 127.
  c.cwd = options.cwd.empty() ? dir.path() : dir.path() + "/" + options.cwd;
  c.args.push_back(c.exe);
  c.args.insert(c.args.end(), args.begin(), args.end());

  std::map<std::string, std::string> env;
  env["PATH"] = "/usr/bin:/bin";
  env["TARVIK_TEST_SECOND_MS"] = std::to_string(options.second_ms);
  // Sanitizer settings pass through; the preloaded shim would upset ASan's
  // link-order check, and the tool keeps its image until exit on purpose.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // The harness's settings follow the inherited ones, since the sanitizer takes the last value
  // given for an option.
  env["ASAN_OPTIONS"] = std::string(asan != nullptr && asan[0] != '\0' ? std::string(asan) + ":" : "") +
                        "verify_asan_link_order=0:detect_leaks=0";
  if (const char* ubsan = std::getenv("UBSAN_OPTIONS")) env["UBSAN_OPTIONS"] = ubsan;
  // The preload is set just for runs with a fault, so other runs do not load the shim.
  if (!options.fault.empty()) {
    env["LD_PRELOAD"] = FAULT_SHIM;
    env["TARVIK_FAULT"] = options.fault;
    if (std::strlen(FAULT_SHIM) == 0) ADD_FAILURE() << "a fault was asked for, but the fault shim is not built";
  }
  // A test's own variables come last and replace the defaults of the same name, PATH included.
  for (const auto& [name, value] : options.env) env[name] = value;
  for (const auto& [name, value] : env) c.env.push_back(name + "=" + value);
  c.stdin_text = options.stdin_text;
  c.merge_stderr = options.merge_stderr;
  c.stdin_stays_open = options.stdin_stays_open;
  c.stdout_path = options.stdout_path;
  c.stdout_unread = options.stdout_unread;
  c.file_size_limit = options.file_size_limit;
}

// The result points into the strings, so `texts` must stay unchanged while it is used. The closing
// null is the end mark execve needs.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> p;
  for (std::string& t : texts) p.push_back(t.data());
  p.push_back(nullptr);
  return p;
}

// Used between fork and exec, where stdio is not allowed. The result is dropped because the child
// exits right after the message.
void write_all_raw(int fd, const char* text) { [[maybe_unused]] ssize_t n = ::write(fd, text, std::strlen(text)); }

// Forks the child; when a gate is given, the child waits until the gate's read
// end reaches end of file (the parent closes the write end) before it execs.
bool start(Child& c, const int gate[2]) {
  int in[2], out[2], err[2];
  // Close-on-exec keeps a child from carrying its siblings' pipe ends into the program, where a
  // stray write end would hold back end of file. The dup2 copies at 0, 1 and 2 do not inherit the
  // flag and survive.
  if (::pipe2(in, O_CLOEXEC) != 0) return false;
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  if (::pipe2(err, O_CLOEXEC) != 0) return false;
  // Built before fork because allocating memory is not async-signal-safe.
  std::vector<char*> argv = pointers(c.args);
  std::vector<char*> envp = pointers(c.env);
  const char* stdout_path = c.stdout_path.empty() ? nullptr : c.stdout_path.c_str();
  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::dup2(in[0], 0);
    // Opened before the chdir, so a relative path counts from the test's own directory. With
    // merge_stderr both streams share this one descriptor's open file, which keeps their output in
    // the order written.
    const int stdout_fd = stdout_path != nullptr ? ::open(stdout_path, O_WRONLY | O_CLOEXEC) : out[1];
    ::dup2(stdout_fd, 1);
    ::dup2(c.merge_stderr ? stdout_fd : err[1], 2);
    ::signal(SIGPIPE, SIG_DFL);
    // Ignored signals and the signal mask both survive exec. run_all ignores SIGPIPE in the
    // parent, so without these resets the program would start with that setting.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // The child first drops its own copy of the write end, or its read would never see end of
    // file. The read returns only when the parent and all siblings have closed theirs too.
    if (gate[0] >= 0) {
      ::close(gate[1]);
      char byte;
      for (;;) {
        ssize_t n = ::read(gate[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        break;
      }
    }
    // Soft and hard limit are equal, so an unprivileged program cannot raise it again. A write
    // past it raises SIGXFSZ, or fails with EFBIG if that signal is ignored.
    if (c.file_size_limit > 0) {
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(c.file_size_limit);
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // From here a failure shows up as exit code 127 with the message in the run's standard error.
    // _exit skips the exit handlers and stdio buffers copied from the test process.
    if (::chdir(c.cwd.c_str()) != 0) {
      write_all_raw(2, "harness: can't change to the working directory\n");
      ::_exit(127);
    }
    ::execve(c.exe.c_str(), argv.data(), envp.data());
    write_all_raw(2, "harness: can't start the binary\n");
    ::_exit(127);
  }
  c.pid = pid;
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // The child's ends are closed above; if the parent kept the write ends, the outputs would never
  // reach end of file.
  c.in_fd = in[1];
  c.out_fd = out[0];
  // Without a reader, a write by the child raises SIGPIPE or fails with EPIPE.
  if (c.stdout_unread) close_fd(c.out_fd);
  c.err_fd = err[0];
  ::fcntl(c.in_fd, F_SETFL, O_NONBLOCK);
  // The write end is non-blocking, so a full pipe cannot stall drive while the child waits for its
  // output to be read. With nothing to feed, input is finished at once.
  if (c.stdin_text.empty()) finish_stdin(c);
  return true;
}

// Feeds standard input, collects both outputs, sends the asked-for signal,
// and reaps every child.
void drive(std::vector<Child>& children, const RunOptions& options) {
  using Clock = std::chrono::steady_clock;
  const auto began = Clock::now();
  auto elapsed_ms = [&] {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count());
  };
  bool killed = false;
  for (;;) {
    std::vector<pollfd> fds;
    // Runs parallel to fds: owners[i] names the child and the descriptor field behind fds[i]. The
    // pointers hold because `children` is not resized here.
    std::vector<std::pair<Child*, int*>> owners;
    for (Child& c : children) {
      for (int* fd : {&c.in_fd, &c.out_fd, &c.err_fd}) {
        if (*fd < 0) continue;
        fds.push_back({*fd, static_cast<short>(fd == &c.in_fd ? POLLOUT : POLLIN), 0});
        owners.emplace_back(&c, fd);
      }
    }
    const bool signal_due = options.signal != 0;
    bool any_unsignalled = false;
    for (const Child& c : children) any_unsignalled |= signal_due && !c.signalled && !c.done;
    // A child may close its outputs and run on, so a signal still to be sent keeps the loop going
    // until it is sent or the child is reaped.
    if (fds.empty() && !any_unsignalled) break;

    // Sleeps until the nearer deadline: with a signal due at 200 ms and 50 ms gone, poll waits at
    // most 150 ms. An overdue deadline is raised to 0, as a negative timeout would make poll wait
    // without limit.
    int timeout = HANG_LIMIT_MS - elapsed_ms();
    if (any_unsignalled) timeout = std::min(timeout, options.signal_after_ms - elapsed_ms());
    if (fds.empty()) timeout = std::min(timeout, 5);  // only waiting to signal a child that may exit
    int ready = ::poll(fds.data(), fds.size(), std::max(timeout, 0));
    if (ready < 0 && errno != EINTR) break;

    for (size_t i = 0; ready > 0 && i < fds.size(); ++i) {
      // Hang-up and error events count as well: the read or write below then returns end of file
      // or the error, which closes the descriptor.
      if (fds[i].revents == 0) continue;
      Child& c = *owners[i].first;
      int& fd = *owners[i].second;
      if (&fd == &c.in_fd) {
        ssize_t n = ::write(fd, c.stdin_text.data() + c.in_written, c.stdin_text.size() - c.in_written);
        if (n > 0) c.in_written += static_cast<size_t>(n);
        // A child that has stopped reading gives EPIPE; the rest of its input is dropped without
        // failing the test.
        if (n < 0 && errno != EAGAIN && errno != EINTR) close_fd(fd);
        else if (c.in_written == c.stdin_text.size()) finish_stdin(c);
      } else {
        char buffer[65536];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) (&fd == &c.out_fd ? c.result.out : c.result.err).append(buffer, static_cast<size_t>(n));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR)) close_fd(fd);
      }
    }

    for (Child& c : children) {
      // Reaping comes before signalling, so kill is not sent to a pid that this pass has just
      // released.
      if (!c.done && ::waitpid(c.pid, &c.status, WNOHANG) == c.pid) c.done = true;
      if (signal_due && !c.signalled && !c.done && elapsed_ms() >= options.signal_after_ms) {
        ::kill(c.pid, options.signal);
        c.signalled = true;
      }
    }
    // After the kill the loop goes on so that output still in the pipes is collected; `killed`
    // keeps the failure from being reported again on each pass.
    if (!killed && elapsed_ms() >= HANG_LIMIT_MS) {
      killed = true;
      for (Child& c : children) {
        if (!c.done) ::kill(c.pid, SIGKILL);
        close_fd(c.in_fd);
      }
      ADD_FAILURE() << "the run did not end within " << HANG_LIMIT_MS << " ms and was killed";
    }
  }
  // Inputs are closed before the blocking wait, so a child still reading a held standard input
  // gets end of file and can finish.
  for (Child& c : children) {
    close_fd(c.in_fd);
    close_fd(c.held_in_fd);
    close_fd(c.out_fd);
    close_fd(c.err_fd);
    while (!c.done) {
      if (::waitpid(c.pid, &c.status, 0) == c.pid || errno != EINTR) c.done = true;
    }
    // A signal is reported the way a shell does it: SIGTERM, 15, becomes 143.
    if (WIFEXITED(c.status)) c.result.exit_code = WEXITSTATUS(c.status);
    else if (WIFSIGNALED(c.status)) c.result.exit_code = 128 + WTERMSIG(c.status);
  }
}

}  // namespace

// Makes every directory below `path` writable and searchable again (a test may
// have taken the permissions away to make a delete fail), then removes it all.
void remove_tree(const std::string& path) {
  struct stat st;
  // lstat looks at a symbolic link itself, so a link to a directory is unlinked and its target
  // left alone.
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    ::chmod(path.c_str(), 0700);
    if (DIR* d = ::opendir(path.c_str())) {
      // Names are gathered first because deleting entries during readdir makes the listing
      // unreliable; it also closes the directory before the recursion, so depth does not use up
      // descriptors.
      std::vector<std::string> names;
      while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
      }
      ::closedir(d);
      for (const std::string& n : names) remove_tree(path + "/" + n);
    }
    ::rmdir(path.c_str());
  } else {
    ::unlink(path.c_str());
  }
}

std::vector<RunResult> run_all(const CommandDir& dir, const std::vector<std::vector<std::string>>& commands,
                               const RunOptions& options, bool gated) {
  // The child may be gone before its standard input is written.
  ::signal(SIGPIPE, SIG_IGN);
  std::vector<Child> children(commands.size());
  for (size_t i = 0; i < commands.size(); ++i) prepare(dir, commands[i], options, children[i]);
  // Without gating both ends stay -1, which start takes as no gate to wait for.
  int gate[2] = {-1, -1};
  if (gated && ::pipe2(gate, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe: " << std::strerror(errno);
  std::vector<Child> started;
  for (Child& c : children) {
    if (!start(c, gate)) {
      ADD_FAILURE() << "can't start " << c.exe << ": " << std::strerror(errno);
      continue;
    }
    // Moving the record is harmless to the running process: fork gave it its own copy of the
    // strings its argv and environment point to.
    started.push_back(std::move(c));
  }
  // Closing the gate's write end lets every child go at once.
  if (gate[0] >= 0) ::close(gate[0]);
  if (gate[1] >= 0) ::close(gate[1]);
  drive(started, options);
  std::vector<RunResult> results;
  for (Child& c : started) results.push_back(std::move(c.result));
  // Pads with default results, exit code -1, for commands that did not start. The size thus equals
  // the number of commands, which CommandDir::run needs for its front().
  results.resize(commands.size());
  return results;
}

CommandDir::CommandDir() {
  // mkdtemp replaces the X's in this buffer, so path_ is taken from it afterwards. Without a
  // directory or a binary no run is possible, hence the aborts instead of a test failure.
  std::string pattern = temp_root() + "/tarvik-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "harness: can't create a directory from %s: %s\n", pattern.c_str(), std::strerror(errno));
    std::abort();
  }
  path_ = pattern;
  if (!copy_executable(tarvik_binary(), file_path("tarvik"))) {
    std::fprintf(stderr, "harness: can't copy %s into %s\n", tarvik_binary(), path_.c_str());
    std::abort();
  }
}

// With lstat a dangling symbolic link counts as existing.
bool CommandDir::exists(const std::string& name) const {
  struct stat st;
  return ::lstat(file_path(name).c_str(), &st) == 0;
}

void CommandDir::make_dir(const std::string& name) const {
  // The added slash makes the last part a parent too: "sub/dir/" creates "sub" and "sub/dir". The
  // check below looks at the outcome, so a directory that was already there is accepted.
  make_parents(path_, name + "/");
  struct stat st;
  if (::stat(file_path(name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) ADD_FAILURE() << "can't create " << file_path(name);
}

void CommandDir::set_age(const std::string& name, long seconds) const {
  struct timeval times[2];
  ::gettimeofday(&times[0], nullptr);
  times[0].tv_sec -= seconds;
  // utimes takes access and modification time; both get the same moment in the past.
  times[1] = times[0];
  if (::utimes(file_path(name).c_str(), times) != 0) ADD_FAILURE() << "can't date " << file_path(name);
}

std::vector<std::string> CommandDir::list(const std::string& subdir) const {
  std::vector<std::string> names;
  std::string where = subdir.empty() ? path_ : file_path(subdir);
  DIR* d = ::opendir(where.c_str());
  if (d == nullptr) {
    ADD_FAILURE() << "can't list " << where;
    return names;
  }
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  }
  ::closedir(d);
  // readdir gives no fixed order, so sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::string CommandDir::file_path(const std::string& name) const { return path_ + "/" + name; }

bool on_windows() { return false; }
