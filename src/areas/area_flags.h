#pragma once

#include <cstdint>

// charea's flag strings: each letter switches one flag bit (M S T C H P on, R
// off; after "!" the other way), "G" followed by a group character moves the
// area into that group. The "!" and "G" states carry over from one string to
// the next; blanks between letters are allowed.

// Checks the strings before anything is loaded. Returns true, or false after
// the warning for the first letter that means nothing: "Unknown group flag
// '%c' ignored", "Incorrect group %c ignored" or "Extra '!' ignored". A flag
// string with a typo refuses the whole command.
bool check_area_flags(int count, const char* const* flags);

// Applies checked strings to one 190-byte area record, in place. Sets
// `changed` to true when a field of the record changed; never clears it, so
// one flag can collect the result of several records.
void apply_area_flags(uint8_t* record, int count, const char* const* flags, bool& changed);
