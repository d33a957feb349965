#pragma once

#include <algorithm>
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
inline int bit_test(const uint8_t* set, uint32_t i) { return (set[i / 8] >> (7 - i % 8)) & 1; }

// Calls visit(i), in ascending order, for every set bit i below `limit` of a set
// of `set_bytes` bytes. Nodes usually carry few subscriptions, so whole empty
// 8-byte words are passed over.
template <typename Visit>
void for_each_set_bit(const uint8_t* set, size_t set_bytes, uint32_t limit, Visit visit) {
  const size_t bytes = std::min(set_bytes, (static_cast<size_t>(limit) + 7) / 8);
  for (size_t word_at = 0; word_at < bytes; word_at += 8) {
    const size_t word_end = std::min(bytes, word_at + 8);
    if (word_end - word_at == 8) {
      uint64_t word;
      std::memcpy(&word, set + word_at, sizeof word);
      if (word == 0) continue;
    }
    for (size_t at = word_at; at < word_end; ++at) {
      const uint8_t byte = set[at];
      for (unsigned bit = 0; byte != 0 && bit < 8; ++bit) {
        if ((byte & (0x80u >> bit)) == 0) continue;
        const uint32_t i = static_cast<uint32_t>(at * 8 + bit);
        if (i < limit) visit(i);
      }
    }
  }
}
