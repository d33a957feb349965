#pragma once

#include "addr/address.h"
#include "base/ascii.h"
#include "base/message.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <type_traits>
#include <vector>

// The text of the dump as it is made: a buffer handed to the sink whenever it
// holds 64 KiB, written in place. Whoever writes asks for room for the most
// it may write (`room`), writes there with the put_ functions below, which
// each return where they ended, and says where it ended (`done`). The
// document of a large file is some ten megabytes of short pieces: written so,
// a piece costs a few stores, where a string's append checks its capacity and
// moves its end each time (benchmark row "large, dump": 13.6 ms of CPU
// before, 9.7 ms with the other changes of its commit).
class DumpOut {
 public:
  explicit DumpOut(const std::function<void(std::string_view)>& sink) : sink_(sink), buffer_(SEND + SPARE) {
    end_ = buffer_.data();
  }

  // Room for `size` bytes at the returned place.
  char* room(size_t size) {
    if (static_cast<size_t>(buffer_.data() + buffer_.size() - end_) < size) make_room(size);
    return end_;
  }
  void done(char* end) { end_ = end; }

  // Hands the text on once it has grown to a piece; at the end, whatever there is.
  void send_when_full() {
    if (static_cast<size_t>(end_ - buffer_.data()) >= SEND) send();
  }
  void send() {
    if (end_ != buffer_.data()) sink_(std::string_view(buffer_.data(), static_cast<size_t>(end_ - buffer_.data())));
    end_ = buffer_.data();
  }

 private:
  static constexpr size_t SEND = size_t{64} << 10;
  static constexpr size_t SPARE = size_t{16} << 10;  // most records fit behind a piece

  void make_room(size_t size) {
    send();
    if (buffer_.size() < size) {
      buffer_.resize(size);
      end_ = buffer_.data();
    }
  }

  const std::function<void(std::string_view)>& sink_;
  std::vector<char> buffer_;
  char* end_;
};

// (The keys and most values are short: copy_short moves them with a few
// fixed moves, where memcpy of a size it does not know is a call.)
inline char* put(char* at, std::string_view text) {
  if (text.size() <= 64)
    copy_short(at, text.data(), text.size());
  else
    std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

inline char* put(char* at, char c) {
  *at = c;
  return at + 1;
}

// A number of any integer type: at most 20 bytes. The many below 10000 (area
// numbers, positions, most fields) are written as the reports write theirs.
template <typename Integer>
char* put_number(char* at, Integer value) {
  if constexpr (std::is_unsigned_v<Integer> && sizeof(Integer) <= sizeof(uint32_t)) {
    if (value < 10000) return put_decimal(at, value);
  }
  return std::to_chars(at, at + 20, value).ptr;
}

// Two lower-case hex digits a byte.
inline char* put_hex(char* at, const uint8_t* bytes, size_t size) {
  static constexpr auto PAIRS = [] {
    std::array<std::array<char, 2>, 256> pairs{};
    constexpr char DIGITS[] = "0123456789abcdef";
    for (size_t i = 0; i < 256; ++i) pairs[i] = {DIGITS[i >> 4], DIGITS[i & 0x0F]};
    return pairs;
  }();
  for (size_t i = 0; i < size; ++i) std::memcpy(at + 2 * i, PAIRS[bytes[i]].data(), 2);
  return at + 2 * size;
}

// "zone:net/node.point": at most 23 bytes.
inline char* put_address(char* at, const FtnAddress& address) {
  at = put(put_number(at, address.zone), ':');
  at = put(put_number(at, address.net), '/');
  at = put(put_number(at, address.node), '.');
  return put_number(at, address.point);
}

// A name of the tool's own (a flag, a word) as a JSON string: at most 32 bytes.
inline char* put_name(char* at, const char* name) {
  *at++ = '"';
  while (*name != '\0') *at++ = *name++;
  *at++ = '"';
  return at;
}

// A text of printable ASCII as a JSON string, quoted: at most 2 bytes a byte
// and 2 more.
inline char* put_ascii_string(char* at, std::string_view text) {
  *at++ = '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') *at++ = '\\';
    *at++ = c;
  }
  *at++ = '"';
  return at;
}
