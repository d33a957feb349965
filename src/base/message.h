#pragma once

#include "base/ascii.h"

#include <csignal>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// One helper per kind of message. Each fixes the stream and the line ending, so
// commands never write a newline or choose a stream themselves. Format strings are
// literals; text typed by the user or read from the file is only ever an argument.
// The formats are checked as C99's, which the program's printf is on every
// host, the Windows build's included: GCC names that dialect gnu_printf, clang
// knows only printf, which means the same there. The build says which
// (TARVIK_PRINTF).
#define PRINTF_LIKE(format_index, first_argument) \
  __attribute__((format(TARVIK_PRINTF, format_index, first_argument)))

// A line on standard output (reports, per-item results, "No changes made"): the
// formatted text and a newline.
void out_line(const char* format, ...) PRINTF_LIKE(1, 2);

// Pieces of report lines appended to standard output's buffer, with no
// format to interpret (defined below, inline: see copy_short). They write
// nothing of their own (no newline), and fail as the other output does: a
// failed write is reported once by flush_output.
inline void out_append(std::string_view text);
inline void out_char(char c);

// A line on standard error (warnings and errors): the formatted text and a newline.
void err_line(const char* format, ...) PRINTF_LIKE(1, 2);

// The formatted text of a vprintf format and its arguments, for a line that is
// kept to be printed later.
std::string formatted_v(const char* format, va_list args) PRINTF_LIKE(1, 0);

// A command-line error on standard error: "tarvik: ", the formatted text and a
// newline ("tarvik: unknown command 'lst'"). The tool's older messages keep
// their own words; new ones about the command line say whose they are.
void err_cli(const char* format, ...) PRINTF_LIKE(1, 2);

// A failed system call on standard error: the formatted text, ": ", the system's
// text for error_code, "!" and a newline.
void err_sys(int error_code, const char* format, ...) PRINTF_LIKE(2, 3);

// Writes out what standard output holds in its buffer; called before the process
// ends and before anything that may wait for a long time.
void flush_output();

// The same for the break handler: only signal-safe calls. What was being put
// together when the signal came (a line, or a record's block of lines) is not
// written; everything appended before it is.
void flush_output_on_break();

// True once writing to standard output failed for another reason than a reader
// that went away; the failure has been reported on standard error by
// flush_output, and the run must end with a failing exit code.
bool output_failed();

// Ends the run's output here: what was printed before goes out, nothing after
// it on either stream. For a failure that ends the command where it stands
// (a record that could no longer be read): what the command would still print
// rests on bytes it does not have.
void end_output();

// Appends `size` bytes (below OUT_PADDED) of a text that has OUT_PADDED bytes
// readable from its start, by one fixed move: a text kept in a TextSlots slot.
// The bytes moved past `size` are not counted, and the next piece overwrites
// them.
constexpr size_t OUT_PADDED = 32;
void out_append_padded(const char* text, size_t size);

// The buffer behind out_append and its kin, and what it holds. Bytes are
// copied in before `output_held` counts them, so that the break handler, which
// writes out what the buffer holds, never sees a half-copied piece.
constexpr size_t OUTPUT_CAPACITY = 64 * 1024;
extern char output_buffer[OUTPUT_CAPACITY];
extern volatile std::sig_atomic_t output_held;

// Longer texts, and any text when the buffer is full.
void out_append_rest(std::string_view text);

// Copies `size` bytes (at most 64) by word-sized moves, the last one
// overlapping the one before it, where a call to memcpy would be made for
// every short piece of a report (benchmark row "maximum, check node all" of
// tarvik-small, whose area lines are all such pieces: 65 ms, 74 ms with
// memcpy).
inline void copy_short(char* to, const char* from, size_t size) {
  if (size >= 8) {
    for (size_t k = 0; k + 8 < size; k += 8) std::memcpy(to + k, from + k, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + size - 4, from + size - 4, 4);
  } else if (size > 0) {
    to[0] = from[0];
    to[size / 2] = from[size / 2];
    to[size - 1] = from[size - 1];
  }
}

inline void out_append(std::string_view text) {
  // `output_held` is read once: it is volatile.
  const size_t at = static_cast<size_t>(output_held);
  if (text.size() > 64 || text.size() > OUTPUT_CAPACITY - at) {
    out_append_rest(text);
    return;
  }
  copy_short(output_buffer + at, text.data(), text.size());
  output_held = static_cast<std::sig_atomic_t>(at + text.size());
}

inline void out_char(char c) { out_append(std::string_view(&c, 1)); }

// The lines of one record's report, put together in a buffer of their own and
// appended at once: a report's record has some forty short pieces, which would
// otherwise each go through the output's count. Texts longer than the buffer
// go straight out, after what it holds.
class OutBlock {
 public:
  OutBlock() = default;
  OutBlock(const OutBlock&) = delete;
  OutBlock& operator=(const OutBlock&) = delete;
  ~OutBlock() { flush(); }

  void text(std::string_view piece) {
    if (piece.size() > 64 || piece.size() > static_cast<size_t>(end_ - at_)) {
      text_rest(piece);
      return;
    }
    copy_short(at_, piece.data(), piece.size());
    at_ += piece.size();
  }
  // A label or other literal: its length is known here, so it is copied
  // without the checks of a text of any length.
  template <size_t N>
  void literal(const char (&piece)[N]) {
    static_assert(N - 1 <= sizeof text_);
    if (N - 1 > static_cast<size_t>(end_ - at_)) flush();
    std::memcpy(at_, piece, N - 1);
    at_ += N - 1;
  }
  void ch(char c) {
    if (at_ == end_) flush();
    *at_++ = c;
  }
  void number(uint32_t value) {
    if (end_ - at_ < DECIMAL_DIGITS_MAX) flush();
    at_ = put_decimal(at_, value);
  }
  void signed_number(int32_t value) {
    if (end_ - at_ < DECIMAL_DIGITS_MAX + 1) flush();
    // The magnitude in unsigned arithmetic, so that the lowest value has one too.
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (value < 0) {
      *at_++ = '-';
      magnitude = 0u - magnitude;
    }
    at_ = put_decimal(at_, magnitude);
  }
  void flush() {
    out_append(std::string_view(text_, static_cast<size_t>(at_ - text_)));
    at_ = text_;
  }

 private:
  // Longer pieces, and any piece that does not fit behind what the block holds.
  void text_rest(std::string_view piece);

  char text_[1024];
  char* at_ = text_;
  char* const end_ = text_ + sizeof text_;
};
