#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// A set of small numbers kept as bits: bit i lives in byte i / 8 under the mask
// 0x80 >> (i % 8), most significant bit first, as FastEcho keeps a node's area
// subscriptions. The set has no length of its own: the owner keeps every index
// inside the array (bit_fits tells whether it does).

inline bool bit_fits(size_t set_bytes, uint32_t i) { return i / 8 < set_bytes; }
inline void bit_set(uint8_t* set, uint32_t i) { set[i / 8] = static_cast<uint8_t>(set[i / 8] | (0x80u >> (i % 8))); }
inline void bit_clear(uint8_t* set, uint32_t i) { set[i / 8] = static_cast<uint8_t>(set[i / 8] & ~(0x80u >> (i % 8))); }
inline bool bit_test(const uint8_t* set, uint32_t i) { return ((set[i / 8] >> (7 - i % 8)) & 1) != 0; }

// The 8 bytes of a set from `at` on as one machine word, the set's lowest index
// in the word's highest bit. The bytes are taken one by one, so neither the
// host's byte order nor the alignment of a record in the file matters (the
// compiler makes one load of it).
inline uint64_t bit_word(const uint8_t* at) {
  return uint64_t{at[0]} << 56 | uint64_t{at[1]} << 48 | uint64_t{at[2]} << 40 | uint64_t{at[3]} << 32 |
         uint64_t{at[4]} << 24 | uint64_t{at[5]} << 16 | uint64_t{at[6]} << 8 | uint64_t{at[7]};
}

// The same for the last `size` bytes (below 8) of a set: the rest of the word is zero.
inline uint64_t bit_word(const uint8_t* at, size_t size) {
  uint64_t word = 0;
  for (size_t k = 0; k < 8; ++k) word = (word << 8) | (k < size ? at[k] : 0u);
  return word;
}

// Calls visit(i), in ascending order, for every set bit i below `limit` of a set
// of `set_bytes` bytes. Each word of the set is read once, and its bits are
// taken from that one read: the set may lie in a mapping of a file that
// another program changes meanwhile.
//
// Nodes carry a few dozen subscriptions spread at random among thousands of
// areas: a branch on whether a word is empty would be guessed wrong at nearly
// every word that has a bit. So the places of the words that have bits are first listed, for
// a stretch of words at a time and with no branch, and only those are then
// taken apart (benchmark row "maximum, check area all": 298 ms, 351 ms with a
// branch on each word). The next stretch is asked for while this one is taken
// apart: a walk over every node's bits goes from one page to the next, where
// the processor's own fetching ahead starts anew (row "maximum, check node
// all": 64 ms, 77 ms without).
template <typename Visit>
void for_each_set_bit(const uint8_t* set, size_t set_bytes, uint32_t limit, Visit visit) {
  const size_t bytes = std::min(set_bytes, (static_cast<size_t>(limit) + 7) / 8);
  const size_t whole_words_end = bytes - bytes % 8;
  constexpr size_t STRETCH_WORDS = 64;
  uint32_t word_at[STRETCH_WORDS];
  for (size_t stretch = 0; stretch < bytes; stretch += STRETCH_WORDS * 8) {
    const size_t stretch_end = std::min(bytes, stretch + STRETCH_WORDS * 8);
    const size_t whole_end = std::min(stretch_end, whole_words_end);
    for (size_t at = stretch; at < stretch_end; at += 64) __builtin_prefetch(set + at + STRETCH_WORDS * 8);
    size_t count = 0;
    for (size_t at = stretch; at < whole_end; at += 8) {
      uint64_t word;
      std::memcpy(&word, set + at, sizeof word);
      word_at[count] = static_cast<uint32_t>(at);
      count += word != 0;
    }
    if (whole_end < stretch_end) {  // the short last word
      word_at[count] = static_cast<uint32_t>(whole_end);
      count += bit_word(set + whole_end, bytes - whole_end) != 0;
    }
    for (size_t k = 0; k < count; ++k) {
      const uint32_t first = word_at[k] * 8;
      // Read again, in bit order: the listing only asked whether it is empty.
      uint64_t word = word_at[k] < whole_words_end ? bit_word(set + word_at[k])
                                                   : bit_word(set + word_at[k], bytes - word_at[k]);
      while (word != 0) {
        const int lead = std::countl_zero(word);
        const uint32_t i = first + static_cast<uint32_t>(lead);
        if (i >= limit) return;
        visit(i);
        word &= ~(uint64_t{1} << (63 - lead));
      }
    }
  }
}
