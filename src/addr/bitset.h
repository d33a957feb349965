#pragma once

#include <cstddef>
#include <cstdint>

// A set of small numbers kept as bits: bit i lives in byte i / 8 under the mask
// 0x80 >> (i % 8), most significant bit first, as FastEcho keeps a node's area
// subscriptions. The set has no length of its own: the owner keeps every index
// inside the array (bit_fits tells whether it does).

inline bool bit_fits(size_t set_bytes, uint32_t i) { return i / 8 < set_bytes; }
inline void bit_set(uint8_t* set, uint32_t i) { set[i / 8] = static_cast<uint8_t>(set[i / 8] | (0x80u >> (i % 8))); }
inline void bit_clear(uint8_t* set, uint32_t i) { set[i / 8] = static_cast<uint8_t>(set[i / 8] & ~(0x80u >> (i % 8))); }
inline int bit_test(const uint8_t* set, uint32_t i) { return (set[i / 8] >> (7 - i % 8)) & 1; }
