#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Little-endian access to the bytes of fastecho.cfg. FastEcho wrote the file on
// x86, so every integer is little-endian; decoding byte by byte keeps the code
// right on any host and never depends on the alignment of the buffer.

inline uint8_t get_u8(const uint8_t* p) { return p[0]; }
inline uint16_t get_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int16_t get_i16(const uint8_t* p) { return static_cast<int16_t>(get_u16(p)); }
inline uint32_t get_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void put_u8(uint8_t* p, uint8_t v) { p[0] = v; }
inline void put_u16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The text of a NUL-terminated field of `width` bytes: up to its first NUL, or the
// whole field when a damaged file left no NUL inside it.
inline std::string_view field_text(const uint8_t* field, size_t width) {
  const void* nul = std::memchr(field, 0, width);
  const size_t length = nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field) : width;
  return {reinterpret_cast<const char*>(field), length};
}

// Stores `text` and its NUL in a field of `width` bytes. Only the characters and the
// NUL are written: FastEcho's bytes behind the NUL stay as they were. The caller has
// cut the text to at most width - 1 characters.
inline void put_field_text(uint8_t* field, size_t width, std::string_view text) {
  size_t length = text.size() < width ? text.size() : width - 1;
  for (size_t i = 0; i < length; ++i) field[i] = static_cast<uint8_t>(text[i]);
  field[length] = 0;
}
