/*
 * Maps group characters to indexes and keeps them as bits of a four-byte set; parse_groups folds
 * case, then runs each character through group_index and group_add.
 */
#include "addr/groups.h"

#include "addr/bitset.h"
#include "base/ascii.h"
#include "base/message.h"

int group_index(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (is_digit(c)) {
    int index = c - 23;
    return index < GROUP_COUNT ? index : GROUP_INVALID;
  }
  return GROUP_INVALID;
}

bool group_in(const GroupSet& set, int index) {
  // The range test must come first: bit_test checks no bounds, and GROUP_INVALID would index far
  // outside the array.
  return index >= 0 && index < GROUP_COUNT && bit_test(set.bytes, static_cast<uint32_t>(index));
}

void group_add(GroupSet& set, int index) {
  if (index >= 0 && index < GROUP_COUNT) bit_set(set.bytes, static_cast<uint32_t>(index));
}

GroupSet all_groups() { return GroupSet{{0xFF, 0xFF, 0xFF, 0xFF}}; }

std::optional<GroupSet> parse_groups(std::string_view text) {
  GroupSet set;
  for (char c : text) {
    int index = group_index(ascii_upper(c));
    if (index == GROUP_INVALID) {
      err_line("Incorrect group %c ignored", c);
      return std::nullopt;
    }
    group_add(set, index);
  }
  // Empty text gives an empty set, not nullopt; repeated characters set the same bit.
  return set;
}
