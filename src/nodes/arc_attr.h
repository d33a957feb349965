#pragma once

// Parses arcmail attribute letters: C crash, H hold, N none (the last one wins),
// D direct, in either case. Returns 0 when every character is one of these, 1
// otherwise; `attribute` gets 0, 1 or 2 and `direct` 0 or 1 (both start at 0).
int parse_arc_attr(const char* text, int& attribute, int& direct);
