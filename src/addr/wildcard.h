#pragma once

#include <string_view>

// Area-name patterns: "*" stands for any run of characters (also none), "?" for
// exactly one character, every other character for itself, letters compared
// without regard to case. True when the name matches.
bool wildcard_matches(std::string_view name, std::string_view pattern);

// True for a pattern of stars alone, which matches every name: the mask of
// "list areas *" and "check area all".
inline bool matches_every_name(std::string_view pattern) {
  return !pattern.empty() && pattern.find_first_not_of('*') == std::string_view::npos;
}
