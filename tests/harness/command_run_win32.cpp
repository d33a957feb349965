// Runs copies of the tool in throw-away directories for the command tests: the
// Windows host's processes (CreateProcess with pipes) and directories. The test
// binary itself runs on Windows (under Wine on the build machines), so the tool
// it starts is tarvik.exe, natively.
#include "harness/command_run.h"
#include "harness/command_run_host.h"
#include "harness/wide_text_win32.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// A run that takes longer than this is hung; it is ended so that the suite still ends.
constexpr DWORD HANG_LIMIT_MS = 120000;

// make_parents searches for backslashes alone, so every path has to pass through here before it is
// split.
std::string native(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// The executable's file name: Windows finds programs by their .exe.
std::string exe_name(const std::string& name) {
  // "bin/tool" becomes "bin\tool.exe", while "Tool.EXE" keeps its ending because the comparison
  // ignores case.
  const std::string path = native(name);
  if (path.size() >= 4 && _stricmp(path.c_str() + path.size() - 4, ".exe") == 0) return path;
  return path + ".exe";
}

// Creates one level per backslash, outermost first, since CreateDirectoryW makes only the last
// component of a path. "a/b/c" gives root\a and root\a\b but not c. Results are ignored because an
// existing directory fails too; the caller notices a missing one.
void make_parents(const std::string& root, const std::string& relative) {
  const std::string rel = native(relative);
  for (size_t slash = rel.find('\\'); slash != std::string::npos; slash = rel.find('\\', slash + 1))
    ::CreateDirectoryW(wide(root + "\\" + rel.substr(0, slash)).c_str(), nullptr);
}

// An empty list can mean an empty directory or one that can't be searched; `ok` tells them apart.
// The names come in the order the file system gives them.
std::vector<std::string> names_in(const std::string& dir, bool& ok) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW(wide(dir + "\\*").c_str(), &found);
  ok = search != INVALID_HANDLE_VALUE;
  if (!ok) return names;
  do {
    // Without skipping these two, remove_tree would recurse into the directory itself and into its
    // parent.
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(narrow(name));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

// A command line word quoted the way the C runtime's argument parser undoes it.
std::wstring quoted(const std::wstring& word) {
  // An empty word must be quoted too, or it would vanish from the command line and shift the
  // arguments after it.
  if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) return word;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  // Backslashes are counted and held back until the next character is known, because they are
  // special only in front of a quote. There the run is doubled and one more escapes the quote: \"
  // turns into \\\", with 1 * 2 + 1 = 3 backslashes. Before another character the run is copied as
  // it is.
  for (const wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
    else out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

// The environment of a run: only what Windows (and Wine under it) needs to
// start a program, the short test second and the test's own variables.
std::wstring environment_block(const RunOptions& options) {
  // One value is kept per name and later assignments win, so the order below is the precedence:
  // inherited variables, then the test second, then the test's own.
  std::map<std::string, std::string> env;
  for (const char* name : {"SystemRoot", "windir", "SystemDrive", "TEMP", "TMP", "PATH", "USERPROFILE"}) {
    // A variable that the harness itself lacks is left out instead of being passed on empty.
    if (const char* value = std::getenv(name)) env[name] = value;
  }
  // Wine's own settings, so that the child starts in the same prefix.
  if (LPWCH all = ::GetEnvironmentStringsW()) {
    // The strings lie one behind the other, each with its NUL, and an empty string ends them;
    // hence the step of length plus one.
    for (const wchar_t* entry = all; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
      const std::string text = narrow(entry);
      if (text.rfind("WINE", 0) == 0) {
        const size_t equals = text.find('=');
        if (equals != std::string::npos) env[text.substr(0, equals)] = text.substr(equals + 1);
      }
    }
    ::FreeEnvironmentStringsW(all);
  }
  env["TARVIK_TEST_SECOND_MS"] = std::to_string(options.second_ms);
  for (const auto& [name, value] : options.env) env[name] = value;
  std::wstring block;
  for (const auto& [name, value] : env) {
    block += wide(name + "=" + value);
    block += L'\0';
  }
  // Each entry already has its NUL; this second one marks the end of the block.
  block += L'\0';
  return block;
}

// The state of one run, handed through prepare, start, collect and finish in that order. The
// handles are raw and finish closes them. The reader threads hold references to the strings in
// `result`, so a Child must stay at its address until finish has joined them.
struct Child {
  std::string exe;
  std::string cwd;
  std::wstring command_line;
  HANDLE process = nullptr;
  HANDLE thread = nullptr;
  // `out` is null when the test wants standard output unread, `err` when it is merged into
  // standard output; collect and finish skip whichever is null.
  HANDLE in = nullptr, out = nullptr, err = nullptr;  // the harness's ends
  std::thread feeder, out_reader, err_reader;
  RunResult result;
};

// Ends when ReadFile fails, which happens once the last write end of the pipe is closed. A write
// end left open in the harness would keep this loop waiting forever.
void read_all(HANDLE pipe, std::string& into) {
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) into.append(buffer, got);
}

// A pipe whose one end (`child_end`) the child inherits.
bool make_pipe(HANDLE& harness_end, HANDLE& child_end, bool child_reads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) return false;
  // Both ends were created inheritable, so the harness's end has the mark removed again. If the
  // child inherited the write end of its own standard input, it would never see the end of that
  // input.
  harness_end = child_reads ? write_end : read_end;
  child_end = child_reads ? read_end : write_end;
  ::SetHandleInformation(harness_end, HANDLE_FLAG_INHERIT, 0);
  return true;
}

void prepare(const CommandDir& dir, const std::vector<std::string>& args, const RunOptions& options, Child& c) {
  // ADD_FAILURE marks the test as failed but doesn't return, so the run goes on without the
  // option.
  if (options.signal != 0) ADD_FAILURE() << "signals are POSIX only: the test must be skipped on Windows";
  if (!options.fault.empty()) ADD_FAILURE() << "the fault shim is POSIX only: the test must be skipped on Windows";
  if (options.file_size_limit > 0) ADD_FAILURE() << "file-size limits are POSIX only: the test must be skipped on Windows";
  c.exe = dir.path() + "\\" + exe_name(options.binary_name);
  // The copy is made when a name is first used; further commands of the same run_all find it in
  // place.
  if (::GetFileAttributesW(wide(c.exe).c_str()) == INVALID_FILE_ATTRIBUTES) {
    make_parents(dir.path(), options.binary_name);
    if (!::CopyFileW(wide(tarvik_binary()).c_str(), wide(c.exe).c_str(), FALSE))
      ADD_FAILURE() << "can't copy the binary to " << c.exe;
  }
  c.cwd = options.cwd.empty() ? dir.path() : dir.path() + "\\" + native(options.cwd);
  c.command_line = quoted(wide(c.exe));
  for (const std::string& arg : args) c.command_line += L" " + quoted(wide(arg));
}

// Creates the process but doesn't let it run yet. On false there is no process, and collect and
// finish must not be called for this child.
bool start(Child& c, const RunOptions& options, const std::wstring& env) {
  HANDLE child_in = nullptr, child_out = nullptr, child_err = nullptr;
  if (!make_pipe(c.in, child_in, true) || !make_pipe(c.out, child_out, false)) return false;
  // Standard error gets its own handle to the same pipe, so both streams arrive in the order they
  // were written and each child handle can be closed once below.
  if (options.merge_stderr) {
    ::DuplicateHandle(::GetCurrentProcess(), child_out, ::GetCurrentProcess(), &child_err, 0, TRUE,
                      DUPLICATE_SAME_ACCESS);
  } else if (!make_pipe(c.err, child_err, false)) {
    return false;
  }
  HANDLE stdout_file = nullptr;
  if (!options.stdout_path.empty()) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    stdout_file = ::CreateFileW(wide(native(options.stdout_path)).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_in;
  startup.hStdOutput = stdout_file != nullptr ? stdout_file : child_out;
  // When the streams are merged and standard output goes to a file, standard error has to follow
  // it there.
  startup.hStdError = options.merge_stderr && stdout_file != nullptr ? stdout_file : child_err;
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line it is given, so it gets a copy that can be
  // changed.
  std::wstring command_line = c.command_line;
  std::wstring block = env;
  // The child stays suspended until run_all resumes its thread, which gives collect time to attach
  // the pipe threads.
  const BOOL started = ::CreateProcessW(wide(c.exe).c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                        CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED, block.data(),
                                        wide(c.cwd).c_str(), &startup, &info);
  ::CloseHandle(child_in);
  ::CloseHandle(child_out);
  ::CloseHandle(child_err);
  // With the harness's copies of the child's ends closed, the pipes break when the child is gone,
  // and that is what ends read_all.
  if (stdout_file != nullptr) ::CloseHandle(stdout_file);
  if (!started) return false;
  c.process = info.hProcess;
  c.thread = info.hThread;
  // With no read end left, the child's writes to this pipe fail. This happens before the child is
  // resumed, so even its first write is affected.
  if (options.stdout_unread) {
    ::CloseHandle(c.out);
    c.out = nullptr;
  }
  return true;
}

// Each pipe gets its own thread. Served one after another, a child blocked on one full pipe while
// the harness waits on a different one would never finish.
void collect(Child& c, const RunOptions& options) {
  if (c.out != nullptr) c.out_reader = std::thread(read_all, c.out, std::ref(c.result.out));
  if (c.err != nullptr) c.err_reader = std::thread(read_all, c.err, std::ref(c.result.err));
  const std::string text = options.stdin_text;
  const bool stays_open = options.stdin_stays_open;
  HANDLE in = c.in;
  c.feeder = std::thread([in, text, stays_open] {
    DWORD put = 0;
    size_t done = 0;
    // WriteFile can take less than asked, so `done` moves on by what was written. It fails when
    // the child has closed its input, and the rest of the text is dropped.
    while (done < text.size() &&
           ::WriteFile(in, text.data() + done, static_cast<DWORD>(text.size() - done), &put, nullptr))
      done += put;
    // Closing the pipe is what the child sees as end of input; when it is to stay open, finish
    // closes it after the child has ended.
    if (!stays_open) ::CloseHandle(in);
  });
}

void finish(Child& c, const RunOptions& options) {
  // The limit counts from this call, so each child of a run_all gets a full 120 seconds after the
  // one before it is finished.
  if (::WaitForSingleObject(c.process, HANG_LIMIT_MS) != WAIT_OBJECT_0) {
    ::TerminateProcess(c.process, 137);
    ::WaitForSingleObject(c.process, INFINITE);
    ADD_FAILURE() << "the run did not end within " << HANG_LIMIT_MS << " ms and was ended";
  }
  // Joined only after the process has ended: a write stuck on a full pipe fails once the child's
  // read end is gone.
  c.feeder.join();
  if (options.stdin_stays_open) ::CloseHandle(c.in);
  // The readers must be done before their handles are closed and before run_all moves the result
  // away.
  if (c.out_reader.joinable()) c.out_reader.join();
  if (c.err_reader.joinable()) c.err_reader.join();
  if (c.out != nullptr) ::CloseHandle(c.out);
  if (c.err != nullptr) ::CloseHandle(c.err);
  DWORD code = 0;
  ::GetExitCodeProcess(c.process, &code);
  c.result.exit_code = static_cast<int>(code);
  ::CloseHandle(c.thread);
  ::CloseHandle(c.process);
}

}  // namespace

// Removes a tree, read-only files included.
void remove_tree(const std::string& path) {
  const std::wstring name = wide(path);
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  // A path that doesn't exist counts as removed.
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  ::SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL | (attributes & FILE_ATTRIBUTE_DIRECTORY));
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    bool ok = false;
    // names_in has collected all names and closed its search before the first deletion. The
    // entries go first because RemoveDirectoryW takes only an empty directory.
    for (const std::string& entry : names_in(path, ok)) remove_tree(path + "\\" + entry);
    ::RemoveDirectoryW(name.c_str());
  } else {
    ::DeleteFileW(name.c_str());
  }
}

// Results stand in the order of the commands; one that couldn't start leaves a default RunResult
// in its place. The last parameter has no effect on this host.
std::vector<RunResult> run_all(const CommandDir& dir, const std::vector<std::vector<std::string>>& commands,
                               const RunOptions& options, bool) {
  const std::wstring env = environment_block(options);
  // Sized once and never grown, so the references held by the reader threads stay valid.
  std::vector<Child> children(commands.size());
  std::vector<bool> started(commands.size(), false);
  for (size_t i = 0; i < commands.size(); ++i) {
    prepare(dir, commands[i], options, children[i]);
    started[i] = start(children[i], options, env);
    if (!started[i]) ADD_FAILURE() << "can't start " << children[i].exe << ": error " << ::GetLastError();
  }
  // Every child was created suspended: they all go at once.
  for (size_t i = 0; i < commands.size(); ++i) {
    if (!started[i]) continue;
    collect(children[i], options);
    ::ResumeThread(children[i].thread);
  }
  std::vector<RunResult> results(commands.size());
  for (size_t i = 0; i < commands.size(); ++i) {
    if (!started[i]) continue;
    finish(children[i], options);
    results[i] = std::move(children[i].result);
  }
  return results;
}

CommandDir::CommandDir() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
  std::string root = narrow(std::wstring(temp, length));
  if (!root.empty() && root.back() == '\\') root.pop_back();
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The process id separates test binaries running side by side, and the counter separates
    // directories within one process. It also rises with each attempt, so a name already taken
    // isn't tried again.
    const std::string candidate = root + "\\tarvik-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                  std::to_string(++counter) + "-" + std::to_string(::GetTickCount());
    if (::CreateDirectoryW(wide(candidate).c_str(), nullptr)) {
      path_ = candidate;
      break;
    }
  }
  if (path_.empty()) {
    std::fprintf(stderr, "harness: can't create a directory in %s\n", root.c_str());
    std::abort();
  }
  if (!::CopyFileW(wide(tarvik_binary()).c_str(), wide(file_path("tarvik.exe")).c_str(), FALSE)) {
    std::fprintf(stderr, "harness: can't copy %s into %s\n", tarvik_binary(), path_.c_str());
    std::abort();
  }
}

std::string CommandDir::file_path(const std::string& name) const { return path_ + "\\" + native(name); }

bool CommandDir::exists(const std::string& name) const {
  return ::GetFileAttributesW(wide(file_path(name)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void CommandDir::make_dir(const std::string& name) const {
  // The added slash makes make_parents create the last component as well. Success is judged by
  // what is there afterwards: an existing directory is fine, a file of that name is not.
  make_parents(path_, name + "/");
  const DWORD attributes = ::GetFileAttributesW(wide(file_path(name)).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    ADD_FAILURE() << "can't create " << file_path(name);
}

void CommandDir::set_age(const std::string& name, long seconds) const {
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory, so directories can be
  // dated too.
  HANDLE file = ::CreateFileW(wide(file_path(name)).c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "can't date " << file_path(name);
    return;
  }
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER when;
  when.LowPart = now.dwLowDateTime;
  when.HighPart = now.dwHighDateTime;
  // A FILETIME counts steps of 100 ns, 10,000,000 to the second: an age of 60 takes off
  // 600,000,000. A negative age wraps around in the unsigned arithmetic and gives a time in the
  // future.
  when.QuadPart -= static_cast<ULONGLONG>(seconds) * 10000000ULL;
  FILETIME then;
  then.dwLowDateTime = when.LowPart;
  then.dwHighDateTime = when.HighPart;
  if (!::SetFileTime(file, nullptr, &then, &then)) ADD_FAILURE() << "can't date " << file_path(name);
  ::CloseHandle(file);
}

std::vector<std::string> CommandDir::list(const std::string& subdir) const {
  const std::string where = subdir.empty() ? path_ : file_path(subdir);
  bool ok = false;
  std::vector<std::string> names = names_in(where, ok);
  if (!ok) ADD_FAILURE() << "can't list " << where;
  // The copies of the program are listed by the name they have on the other
  // hosts, so that the tests' expected listings hold everywhere.
  for (std::string& name : names)
    if (name.size() > 4 && _stricmp(name.c_str() + name.size() - 4, ".exe") == 0) name.resize(name.size() - 4);
  // Sorted only after the endings are gone, since they change the order: "a-b" comes before
  // "a.exe" but after "a".
  std::sort(names.begin(), names.end());
  return names;
}

bool on_windows() { return true; }
