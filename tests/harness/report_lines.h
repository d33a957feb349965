#pragma once

// Reading the blocks of a report ("check node", "check area") back: every block
// opens with an empty line, and its lines begin with their labels.

#include "fecfg/fixture.h"
#include "harness/command_run.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace expect {

// The blocks of a report, one list of lines each, without the opening empty lines.
inline std::vector<std::vector<std::string>> report_blocks(const std::string& out) {
  std::vector<std::vector<std::string>> blocks;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) {
      blocks.emplace_back();
    } else if (!blocks.empty()) {
      blocks.back().push_back(line);
    }
  }
  return blocks;
}

// The line of a block that begins with `label`, or a marker when there is none.
inline std::string line_of(const std::vector<std::string>& block, const std::string& label) {
  for (const std::string& line : block)
    if (line.compare(0, label.size(), label) == 0) return line;
  return "<no " + label + " line>";
}

// Runs the report `command` ({"check", "node"}) with `masks` on `config`, in a
// fresh directory.
inline RunResult run_report(const fixture::Config& config, std::vector<std::string> command,
                            const std::vector<std::string>& masks, const RunOptions& options = {}) {
  CommandDir dir;
  dir.write_config(fixture::build(config));
  command.insert(command.end(), masks.begin(), masks.end());
  return dir.run(command, options);
}

// The line `label` of every block of the report `command` for "all", which
// must succeed silently and give `blocks` blocks.
inline std::vector<std::string> label_lines(const fixture::Config& config, const std::vector<std::string>& command,
                                            const std::string& label, size_t blocks) {
  const RunResult run = run_report(config, command, {"all"});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
  std::vector<std::string> lines;
  for (const auto& block : report_blocks(run.out)) lines.push_back(line_of(block, label));
  EXPECT_EQ(lines.size(), blocks);
  return lines;
}

}  // namespace expect
