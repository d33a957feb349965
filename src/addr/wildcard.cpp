#include "addr/wildcard.h"

#include "base/ascii.h"

#include <cstddef>

namespace {

// Compares the pattern segment that starts at `p` (up to the next "*" or the
// pattern's end) with the name from `n` on. Returns 0 when the segment matches:
// a segment that ends at a "*" needs only match a beginning of the rest of the
// name, the last segment of the pattern must match it up to the name's end.
int match_segment(std::string_view pattern, size_t p, std::string_view name, size_t n) {
  for (;; ++p, ++n) {
    bool pattern_end = p == pattern.size();
    bool name_end = n == name.size();
    if (!pattern_end && pattern[p] == '*') return 0;
    if (!pattern_end && pattern[p] == '?' && !name_end) continue;
    if (pattern_end && name_end) return 0;
    if (pattern_end || name_end) return 1;
    if (ascii_upper(pattern[p]) != ascii_upper(name[n])) return 1;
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

int name_matches(std::string_view name, std::string_view pattern) {
  if (matches_every_name(pattern)) return 0;
  size_t p = 0;
  size_t n = 0;
  // The first segment is anchored at the start of the name.
  if (pattern.empty() || pattern[0] != '*') {
    if (match_segment(pattern, 0, name, 0) != 0) return 1;
    skip_segment(pattern, p, n);
    if (p == pattern.size()) return 0;
  }
  // Each later segment takes the first place where it fits; taking the earliest
  // place leaves the most of the name to the segments behind it.
  for (;;) {
    ++p;  // the "*"
    while (match_segment(pattern, p, name, n) != 0) {
      if (n == name.size()) return 1;
      ++n;
    }
    skip_segment(pattern, p, n);
    if (p == pattern.size()) return 0;
  }
}
