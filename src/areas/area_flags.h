#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// charea's flag strings: each letter switches one flag bit (M S T C H P on, R
// off; after "!" the other way), "G" followed by a group character moves the
// area into that group. The "!" and "G" states carry over from one string to
// the next; blanks between letters are allowed.

// One step of the strings, in their order: a flag bit set or cleared, or the
// area moved into a group.
struct FlagStep {
  bool is_group = false;
  size_t field = 0;  // AREA_FLAGS or AREA_FLAGS2, for a flag bit
  uint8_t mask = 0;
  bool set = false;
  uint8_t group = 0;  // the group index, for a group
};

// Reads the strings before anything is loaded. Returns their steps, or nothing
// after the warning for the first letter that means nothing: "Unknown group
// flag '%c' ignored", "Incorrect group %c ignored" or "Extra '!' ignored". A
// flag string with a typo refuses the whole command.
std::optional<std::vector<FlagStep>> parse_area_flags(int count, const char* const* flags);

// Applies the steps to one 190-byte area record, in place, in their order (so
// M!M is a change whatever the bit was at the start). Sets `changed` to true
// when a field of the record changed; never clears it, so one flag can collect
// the result of several records.
void apply_area_flags(uint8_t* record, const std::vector<FlagStep>& steps, bool& changed);
