#include "addr/wildcard.h"

#include "base/ascii.h"

#include <cstddef>

namespace {

// Compares the pattern segment that starts at `p` (up to the next "*" or the
// pattern's end) with the name from `n` on. True when the segment matches: a
// segment that ends at a "*" needs only match a beginning of the rest of the
// name, the last segment of the pattern must match it up to the name's end.
bool segment_matches(std::string_view pattern, size_t p, std::string_view name, size_t n) {
  for (;; ++p, ++n) {
    bool pattern_end = p == pattern.size();
    bool name_end = n == name.size();
    if (!pattern_end && pattern[p] == '*') return true;
    if (!pattern_end && pattern[p] == '?' && !name_end) continue;
    if (pattern_end && name_end) return true;
    if (pattern_end || name_end) return false;
    if (ascii_upper(pattern[p]) != ascii_upper(name[n])) return false;
  }
}

// Moves both positions over the segment that has just matched.
void skip_segment(std::string_view pattern, size_t& p, size_t& n) {
  while (p < pattern.size() && pattern[p] != '*') {
    ++p;
    ++n;
  }
}

}  // namespace

bool wildcard_matches(std::string_view name, std::string_view pattern) {
  if (matches_every_name(pattern)) return true;
  size_t p = 0;
  size_t n = 0;
  // The first segment is anchored at the start of the name.
  if (pattern.empty() || pattern[0] != '*') {
    if (!segment_matches(pattern, 0, name, 0)) return false;
    skip_segment(pattern, p, n);
    if (p == pattern.size()) return true;
  }
  // Each later segment takes the first place where it fits; taking the earliest
  // place leaves the most of the name to the segments behind it.
  for (;;) {
    ++p;  // the "*"
    while (!segment_matches(pattern, p, name, n)) {
      if (n == name.size()) return false;
      ++n;
    }
    skip_segment(pattern, p, n);
    if (p == pattern.size()) return true;
  }
}
