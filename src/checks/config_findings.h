#pragma once

#include "base/message.h"
#include "store/packer_blocks.h"
#include "text/json_report.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The parts of "check config". Each part writes one line per finding to
// standard output (in JSON mode one object) and returns how many it wrote;
// none of them changes the configuration.

// What a finding is about: the kind of record ("header", "forward_areafix",
// "group_defaults", "node", "area"), its table or block position (NO_POSITION
// for the header), and for a node its address, for an area its name (a text
// of the file), which the JSON form gives as fields of their own.
constexpr uint32_t NO_POSITION = UINT32_MAX;
struct FindingPlace {
  FindingPlace(const char* record_kind, uint32_t at = NO_POSITION, const char* key_name = nullptr,
               std::string_view key_value = {})
      : record(record_kind), position(at), key(key_name), value(key_value) {}
  const char* record;
  uint32_t position;
  const char* key;         // "address", "name", or nullptr
  std::string_view value;  // as the file holds it
};

// Writes one finding: its line, or in JSON mode an object with "record",
// "position", the place's key and "message" (the line) into `json`.
void report_finding(const FindingPlace& place, const char* format, ...) PRINTF_LIKE(2, 3);

// Where the findings of a JSON run go; nullptr (the default) for lines.
void set_findings_json(JsonList* json);

// A text of the file for a finding's line: UTF-8 in JSON mode, else shown in
// the locale's character set.
std::string finding_text(std::string_view file_text);

// The header's counts against their blocks (offsets 3230, 3231, 3250), the
// tables against FastEcho's capacities, and every forward-AreaFix record and
// group-defaults entry.
uint32_t check_header_and_blocks();

// A text field of a record, named for the sysop.
struct TextField {
  size_t offset, width;
  const char* name;
};
// The text fields of an area record, in a table's record or a template.
extern const TextField AREA_TEXTS[3];

// One finding "<label>: the <name> has no NUL" for each of the `count` text
// fields of `record` that fills its field without a NUL.
uint32_t check_texts(const uint8_t* record, const TextField* texts, size_t count, const FindingPlace& place,
                     const char* label);

// Every node record, then every area record, in table order. A node's packer
// index is looked up in every packer block the file holds (`packers`).
uint32_t check_nodes(const std::vector<PackerBlockEntries>& packers);
uint32_t check_areas();

// The numbers of one finding, for its line: the first few and how many in all,
// so that a record full of stray bits still gives a line a sysop can read.
class NumberList {
 public:
  void add(uint32_t number) {
    if (total_ < SHOWN) shown_ += (total_ != 0 ? ", " : "") + std::to_string(number);
    ++total_;
  }
  bool empty() const { return total_ == 0; }
  // "3, 17, 40", or "3, 17, ... (250 in all)" beyond the first ten.
  std::string text() const {
    return total_ <= SHOWN ? shown_ : shown_ + ", ... (" + std::to_string(total_) + " in all)";
  }

 private:
  static constexpr uint32_t SHOWN = 10;
  std::string shown_;
  uint32_t total_ = 0;
};
