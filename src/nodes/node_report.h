#pragma once

#include "base/text_cache.h"
#include "base/text_slots.h"
#include "text/json_report.h"

#include <cstdint>
#include <vector>

// The areas of the loaded table grouped by area_number, so that a node's report
// goes from the node's set bits to the areas instead of testing every area of the
// table for every node. Numbers whose bit lies beyond the nodes' area bits are
// left out: no node can be subscribed to them.
struct AreaNumberIndex {
  std::vector<uint32_t> start;      // areas numbered n: positions[start[n] .. start[n + 1])
  std::vector<uint32_t> positions;  // area table positions, ascending within a number
  std::vector<uint32_t> scratch;    // the areas of the node being reported (as long as positions)
  std::vector<uint64_t> marked_words;    // a bit per table position, clear between nodes
  std::vector<uint64_t> marked_summary;  // a bit per word of marked_words that has one

  // The line "  <name>" and its newline of the area at a table position, made
  // the first time the area is reported: in "check node all" each area's line
  // is written once for every node on it. In JSON mode the UTF-8 name alone.
  TextCache name_lines;
  // Once a run has reported this many nodes, the lines of all areas are made
  // at once (as far as the cache holds them), in table order: one walk through
  // the area table costs less than reading its records in the order in which
  // the nodes name them, and a run that reports many nodes names most areas.
  static constexpr uint32_t NODES_BEFORE_ALL_LINES = 16;
  uint32_t nodes_reported = 0;
  // When all lines are made and the budget has room for them, the lines lie
  // in slots of their own by table position instead, each copied by one fixed
  // move. A line too long for its slot (a long name, or one in a multi-byte
  // character set) is made in name_lines.
  TextSlots line_slots;
  // The texts of the own AKAs and the packers that the reported nodes name,
  // by aka_index and packer index, made the first time one is named.
  TextCache aka_texts;
  TextCache packer_texts;
};

// Groups the area table of the loaded configuration by number. Never fails.
AreaNumberIndex index_areas_by_number();

// Writes the report of one node record (node_record_size bytes of the loaded
// configuration) to standard output: its addresses, sysop, flags, passwords, own
// AKA, packer, levels, available groups and the names of its areas in table order.
void print_node_report(const uint8_t* node, AreaNumberIndex& areas);

// The same report as one object of the JSON form: "address", "arc_dest",
// "sysop", "passive", "arc_mode", "direct", "password", "pkt_password",
// "my_aka", "packer", "security_level", "arc_size_kb", "groups_available" (an
// array of letters) and "areas" (an array of names). Texts are UTF-8.
JsonObject node_report_json(const uint8_t* node, AreaNumberIndex& areas);
