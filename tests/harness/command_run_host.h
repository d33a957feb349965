#pragma once

// What each host's harness file (command_run_posix.cpp, command_run_win32.cpp)
// gives the shared part of the harness.

#include "harness/command_run.h"

#include <string>
#include <vector>

// Starts the commands in `dir` (at the same moment when `gated`) and collects
// their results, in the order of the commands.
std::vector<RunResult> run_all(const CommandDir& dir, const std::vector<std::vector<std::string>>& commands,
                               const RunOptions& options, bool gated);

// Removes a directory and everything below it, also what a test made
// read-only or unsearchable.
void remove_tree(const std::string& path);
