#pragma once

#include "diff/config_file.h"
#include "text/json_report.h"

#include <functional>
#include <string>

// The comparison of two configurations record by record. Nodes are matched by
// address, areas by name, AKAs by address, packers by name, group defaults by
// group, forward-AreaFix records by the address of the node they name, and a
// record that occurs twice by the order of its occurrences: removing one
// record shows one removed record, not every later one changed.
//
// The changes come in a stable order: the header, the AKAs, the packers (block
// 0x100A, then block 0x000A), the group defaults, the forward-AreaFix records,
// the other extension blocks, the nodes, the areas; within each kind in the
// new file's order, with a removed record where it stood in the old one.

// One change: its line ("~ node 2:5020/777: level 10 -> 20", file texts shown
// as the reports show them) and the same as a JSON object (texts in UTF-8).
// Passwords are never shown, only that they changed.
struct DiffChange {
  std::string line;
  JsonObject json;
};

// Calls `emit` for each change from `old_file` to `new_file`; returns how many
// there were.
size_t compare_configs(const ConfigFile& old_file, const ConfigFile& new_file,
                       const std::function<void(const DiffChange&)>& emit);
