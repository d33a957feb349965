#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Case folding as FastEcho and DOS do it: only the ASCII letters change, whatever
// the host's locale says.

inline char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Folds a NUL-terminated text in place.
inline void fold_upper(char* text) {
  for (; *text; ++text) *text = ascii_upper(*text);
}
inline void fold_lower(char* text) {
  for (; *text; ++text) *text = ascii_lower(*text);
}

inline bool equals_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  return true;
}

inline bool starts_with_ignore_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_ignore_case(text.substr(0, prefix.size()), prefix);
}

// The number formed by the decimal digits at the start of `text` (FastEcho's
// fields are 16 bits wide): 0 when the text does not begin with a digit, nothing
// when the digits stand for more than 65535.
inline std::optional<unsigned short> leading_number_u16(std::string_view text) {
  unsigned value = 0;
  for (char c : text) {
    if (!is_digit(c)) break;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 0xFFFFu) return std::nullopt;
  }
  return static_cast<unsigned short>(value);
}

// The most decimal digits an unsigned 32-bit number takes.
constexpr int DECIMAL_DIGITS_MAX = 10;

// The digits of 0 to 99, two to a number, looked up rather than divided out.
inline constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline uint32_t digit_pair(uint32_t value) {
  return static_cast<uint32_t>(DIGIT_PAIRS[2 * value]) | static_cast<uint32_t>(DIGIT_PAIRS[2 * value + 1]) << 8;
}

// Writes the decimal digits of `value` at `at`, without a NUL, and returns the
// position behind the last digit: the reports' numbers, without printf. The
// caller has room for the digits and for four bytes at least: a number below
// 10000, the usual one in a report, is written by one four-byte move whose
// bytes behind the digits are left for what comes next, with no branch on how
// many digits it has (the numbers of a table's records vary in length at
// random).
inline char* put_decimal(char* at, uint32_t value) {
  if (value < 10000) {
    const uint32_t count = 1u + (value >= 10) + (value >= 100) + (value >= 1000);
    // The four digits, the first of them in the lowest byte, the order in
    // which they go to memory; the leading zeros are shifted out.
    const uint32_t digits = digit_pair(value / 100) | digit_pair(value % 100) << 16;
    const uint32_t shown = digits >> (8 * (4 - count));
    for (int k = 0; k < 4; ++k) at[k] = static_cast<char>(shown >> (8 * k));
    return at + count;
  }
  char digits[DECIMAL_DIGITS_MAX];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) *at++ = digits[--count];
  return at;
}
