#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// FastEcho's 32 groups: A to Z are 0 to 25, the digits 1 to 6 are 26 to 31.
// A GroupSet holds one bit per group, most significant bit of byte 0 first
// (A = 0x80 of byte 0 ... 6 = 0x01 of byte 3), exactly as the 4 bytes in a node record.
struct GroupSet {
  uint8_t bytes[4] = {0, 0, 0, 0};
  bool operator==(const GroupSet&) const = default;
};

constexpr int GROUP_COUNT = 32;
constexpr int GROUP_INVALID = -1;

// The group index of an upper-case letter or a digit, or GROUP_INVALID. A digit
// counts from '0' - 23, so '0' is the index of Z, '1'..'6' are 26..31 and
// '7'..'9' are invalid (FastEcho's own arithmetic); lower-case letters are invalid.
int group_index(char c);

// The character of a group index 0 to 31.
inline char group_letter(int index) {
  return index < 26 ? static_cast<char>('A' + index) : static_cast<char>(index + 23);
}

bool group_in(const GroupSet& set, int index);
void group_add(GroupSet& set, int index);
GroupSet all_groups();

// The set of the group characters in `text` (letters in either case), or
// nothing after "Incorrect group %c ignored" on standard error for the first
// character that names no group: a list with a typo is refused whole.
std::optional<GroupSet> parse_groups(std::string_view text);
