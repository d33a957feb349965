// The command tests' harness, the parts that are the same on every host.
#include "harness/command_run.h"
#include "harness/command_run_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>

// Holds the part of the command harness that does not depend on the host: which executable is
// under test, file access in the temporary directory, and the ways to start runs. The build is
// looked up in the environment at each call, and the binary's path, packer block type and
// failed-save code follow from it. Single and parallel runs both end in run_all and differ in the
// gate flag. File errors are recorded as non-fatal failures, so the test goes on after them.
int failed_save_exit_code() { return small_build() ? 1 : 2; }

uint16_t tested_packer_block_type() { return small_build() ? 0x000A : 0x100A; }

bool small_build() {
  const char* build = std::getenv("TARVIK_TEST_BUILD");
  return build != nullptr && std::string_view(build) == "small";
}

const char* tarvik_binary() { return small_build() ? TARVIK_SMALL_BINARY : TARVIK_BINARY; }

std::string host_form(std::string path) {
  if (on_windows())
    for (char& c : path)
      if (c == '/') c = '\\';
  return path;
}

// A failed test keeps its directory for a look at what the run left.
CommandDir::~CommandDir() {
  // HasFailure speaks for the whole test so far: after one failed case in a loop, the directories
  // of later cases are kept too.
  if (::testing::Test::HasFailure()) {
    std::fprintf(stderr, "kept %s\n", path_.c_str());
    return;
  }
  remove_tree(path_);
}

void CommandDir::write_file(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::ofstream out(file_path(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a late write error still shows in the check below.
  out.close();
  if (!out) ADD_FAILURE() << "can't write " << file_path(name);
}

void CommandDir::write_text(const std::string& name, const std::string& text) const {
  write_file(name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> CommandDir::read_file(const std::string& name) const {
  std::ifstream in(file_path(name), std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "can't read " << file_path(name);
    return {};
  }
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

RunResult CommandDir::run(const std::vector<std::string>& args, const RunOptions& options) const {
  return run_all(*this, {args}, options, false).front();
}

std::vector<RunResult> run_parallel(const CommandDir& dir, const std::vector<std::vector<std::string>>& commands,
                                    const RunOptions& options) {
  return run_all(dir, commands, options, true);
}
