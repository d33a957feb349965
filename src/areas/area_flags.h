#pragma once

#include <cstdint>

// Applies charea's flag strings to one 190-byte area record, in place. Each
// letter switches one flag bit (M S T C H P on, R off; after "!" the other
// way), "G" followed by a group character moves the area into that group. The
// "!" and "G" states carry over from one string to the next. Unknown letters,
// bad group characters and a doubled "!" are warned about on standard error and
// skipped (with FlagWarnings::quiet silently, for applying them once more).
// Sets `changed` to true when a field of the record changed; never clears it, so
// one flag can collect the result of several records.
enum class FlagWarnings { print, quiet };
void apply_area_flags(uint8_t* record, int count, const char* const* flags, bool& changed,
                      FlagWarnings warnings = FlagWarnings::print);
