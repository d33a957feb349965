#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The parts of "check config". Each part writes one line per finding to
// standard output and returns how many it wrote; none of them changes the
// configuration.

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

// One line "<label>: the <name> has no NUL" for each of the `count` text
// fields of `record` that fills its field without a NUL.
uint32_t check_texts(const uint8_t* record, const TextField* texts, size_t count, const char* label);

// Every node record, then every area record, in table order.
uint32_t check_nodes();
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
