#pragma once

// Reading the blocks of a report ("check node", "check area") back: every block
// opens with an empty line, and its lines begin with their labels.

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

}  // namespace expect
