#pragma once

// Runs the real tarvik binary the way a sysop's batch file does: a copy of the
// binary in a fresh temporary directory beside its own fastecho.cfg, a clean
// environment, and the given standard input. Standard output, standard error,
// the exit code and the files left behind are compared by the tests.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// True when the suite runs against the small-memory build (TARVIK_TEST_BUILD
// is "small": ctest runs every test a second time so), whose documented
// differences the tests expect explicitly.
bool small_build();
// The executable the command tests run: tarvik, or tarvik-small.
const char* tarvik_binary();
// The block type from which the executable under test reads the packers:
// FastEcho's 0x100A, or 0x000A in the small build, as FastEcho's DOS tools do.
uint16_t tested_packer_block_type();
// The exit code of a save that failed: 2, or 1 in the small build, as its DOS
// batch files have always seen it.
int failed_save_exit_code();

struct RunResult {
  int exit_code = -1;  // the exit code, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string stdin_text;
  // Keep standard input open once stdin_text is written, as a producer that has
  // more to say would: a read of it waits until the run is signalled or ends.
  bool stdin_stays_open = false;
  // Standard output goes to this existing file (e.g. "/dev/full") instead of
  // being collected; empty: collected in RunResult::out.
  std::string stdout_path;
  // Standard output is a pipe whose reader has gone (a `tarvik ... | head`
  // whose head has ended): every write to it fails. RunResult::out stays empty.
  bool stdout_unread = false;
  // Extra environment variables (the run starts from an empty environment plus
  // PATH and a short test second).
  std::map<std::string, std::string> env;
  // Faults for the preloaded shim (tests/fault), e.g. "write:fastecho.new:ENOSPC";
  // empty for none. See tests/fault/README.md for the forms.
  std::string fault;
  // Signal to send after `signal_after_ms` milliseconds (0: none).
  int signal = 0;
  int signal_after_ms = 0;
  // The length of one "second" of the program's waits, in milliseconds.
  int second_ms = 1;
  // Run the binary under another name or from another directory: the path of
  // the copy relative to the temporary directory (default "tarvik").
  std::string binary_name = "tarvik";
  // The working directory relative to the temporary directory ("" = itself).
  std::string cwd;
  // Standard error into the same pipe as standard output, as a terminal shows
  // both: RunResult::out holds them in the order written, err stays empty.
  bool merge_stderr = false;
  // A limit on the size of files the run may write, in bytes (0: none).
  long file_size_limit = 0;
};

class CommandDir {
 public:
  CommandDir();   // creates the directory and copies the binary into it
  ~CommandDir();  // removes it, unless the test failed (then its path is printed)
  CommandDir(const CommandDir&) = delete;
  CommandDir& operator=(const CommandDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of a file in the directory, in the host's own form (on Windows
  // with backslashes, as the program prints its paths there).
  std::string file_path(const std::string& name) const;

  void write_file(const std::string& name, const std::vector<uint8_t>& bytes) const;
  void write_text(const std::string& name, const std::string& text) const;
  std::vector<uint8_t> read_file(const std::string& name) const;
  bool exists(const std::string& name) const;
  void make_dir(const std::string& name) const;
  // Dates a file's last change `seconds` into the past.
  void set_age(const std::string& name, long seconds) const;
  // The names in the directory (or a subdirectory), sorted.
  std::vector<std::string> list(const std::string& subdir = "") const;

  void write_config(const std::vector<uint8_t>& bytes) const { write_file("fastecho.cfg", bytes); }
  std::vector<uint8_t> config() const { return read_file("fastecho.cfg"); }

  RunResult run(const std::vector<std::string>& args, const RunOptions& options = {}) const;

 private:
  std::string path_;
};

// Starts several runs at the same moment and waits for all of them.
std::vector<RunResult> run_parallel(const CommandDir& dir, const std::vector<std::vector<std::string>>& commands,
                                    const RunOptions& options = {});

// True when the tests run on Windows (under Wine on the build machines).
bool on_windows();

// A path written with '/' in the host's own form: on Windows with backslashes,
// as the program prints the paths it builds there.
std::string host_form(std::string path);

// Skips a test of behaviour that only a POSIX host has (signals, the preloaded
// fault shim, file modes and owners, flock, symbolic links), with the reason.
#define SKIP_ON_WINDOWS(reason)                          \
  do {                                                   \
    if (on_windows()) GTEST_SKIP() << "POSIX only: " << (reason); \
  } while (false)
