#pragma once

#include <cstdint>
#include <string>

// The parts of "check config". Each part writes one line per finding to
// standard output and returns how many it wrote; none of them changes the
// configuration.

// The header's counts against their blocks (offsets 3230, 3231, 3250), the
// tables against FastEcho's capacities, and every forward-AreaFix record and
// group-defaults entry.
uint32_t check_header_and_blocks();

// Every node record, then every area record, in table order.
uint32_t check_nodes();
uint32_t check_areas();

// The numbers of one finding, for its line: the first few and how many in all,
// so that a record full of stray bits still gives a line a sysop can read.
class NumberList {
 public:
  void add(uint32_t number);
  bool empty() const { return total_ == 0; }
  // "3, 17, 40", or "3, 17, ... (250 in all)" beyond the first ten.
  std::string text() const;

 private:
  static constexpr uint32_t SHOWN = 10;
  std::string shown_;
  uint32_t total_ = 0;
};
