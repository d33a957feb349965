#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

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
// of `set_bytes` bytes. Each word of the set is read once: the set may lie in
// a mapping of a file that another program changes meanwhile, and a word read
// twice could differ between the reads.
//
// Nodes carry a few dozen subscriptions spread at random among thousands of
// areas: a branch on whether a word is empty would be guessed wrong at nearly
// every word that has a bit. So the words that have bits are first listed, for
// a stretch of words at a time and with no branch, and only those are then
// taken apart. (Row "maximum, check area all" of the benchmark: 262 ms, and
// 326 ms with a branch on each word.)
template <typename Visit>
void for_each_set_bit(const uint8_t* set, size_t set_bytes, uint32_t limit, Visit visit) {
  const size_t bytes = std::min(set_bytes, (static_cast<size_t>(limit) + 7) / 8);
  constexpr size_t STRETCH_WORDS = 64;
  struct Word {
    uint64_t bits;
    size_t at;
  };
  Word with_bits[STRETCH_WORDS];
  for (size_t stretch = 0; stretch < bytes; stretch += STRETCH_WORDS * 8) {
    const size_t stretch_end = std::min(bytes, stretch + STRETCH_WORDS * 8);
    size_t count = 0;
    for (size_t at = stretch; at < stretch_end; at += 8) {
      const uint64_t word = at + 8 <= bytes ? bit_word(set + at) : bit_word(set + at, bytes - at);
      with_bits[count] = {word, at};
      count += word != 0;
    }
    for (size_t k = 0; k < count; ++k) {
      uint64_t word = with_bits[k].bits;
      const uint32_t first = static_cast<uint32_t>(with_bits[k].at * 8);
      do {
        const int lead = std::countl_zero(word);
        const uint32_t i = first + static_cast<uint32_t>(lead);
        if (i >= limit) return;
        visit(i);
        word &= ~(uint64_t{1} << (63 - lead));
      } while (word != 0);
    }
  }
}
