#pragma once

// Running one measured command through bench_spawn, and the file work around
// the runs (fresh copies, durable removal, hashes) that must stay out of the
// measured time.

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct Sample {
  int exit_code = -1;
  double ms = 0;
  long rss_kib = 0;
};

// Runs `argv` through the launcher with the given standard streams and
// environment (NAME=value entries). False with a message in `error` when the
// launcher could not run it; a command that ran and failed is a Sample with its
// exit code.
bool run_measured(const std::string& launcher, const std::vector<std::string>& argv, const std::string& in,
                  const std::string& out, const std::string& err, const std::vector<std::string>& env,
                  Sample& sample, std::string& error);

// Runs a shell command line for setting up (mkfs, mount); its output goes to
// `log`. Returns its exit status.
int run_setup(const std::string& command_line, const std::string& log);

// Writes `bytes` to `path` (replacing it) and syncs it. False on failure.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);
// A fresh, synced copy of `from` at `to` (the old `to` removed first). False on failure.
bool fresh_copy(const std::string& from, const std::string& to);
// Removes the files (missing ones are fine) and syncs their directory.
void remove_durably(const std::string& dir, const std::vector<std::string>& names);
bool read_file(const std::string& path, std::string& text);
// FNV-1a of a file's bytes; 0 when it cannot be read.
uint64_t file_hash(const std::string& path);
bool file_exists(const std::string& path);
long file_size(const std::string& path);
// The bytes of the file that lie in blocks of its own, not shared with another
// file (FIEMAP): what was written to make it. -1 when the file system cannot say.
long unshared_bytes(const std::string& path);
bool make_dirs(const std::string& path);

// The file system type of the mount that holds `path` ("ext4", "xfs", ...).
std::string file_system_of(const std::string& path);
// One line: processors, CPU model, kernel.
std::string machine_line();

}  // namespace bench
