#include "base/message.h"

#include "base/ascii.h"
#include "platform/platform.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

// Standard output is collected here and written in large blocks: listings of
// tens of thousands of areas must not cost a system call per line. The buffer
// is ours rather than stdio's so that the break handler can still write out
// what was printed before the break, with signal-safe calls only: bytes are
// copied in before `output_held` counts them, so the handler never sees a
// half-copied piece. (Declared in the header, for the inline appends.)
char output_buffer[OUTPUT_CAPACITY];
volatile std::sig_atomic_t output_held = 0;

namespace {

// Once a write to standard output has failed nothing more is written there:
// a reader that went away (`tarvik ... | head`) just ends the output quietly,
// any other failure (a full disk, a terminal that closed) is reported once and
// fails the run, since its report or listing is incomplete.
volatile std::sig_atomic_t output_stopped = 0;
volatile std::sig_atomic_t output_error = 0;
bool output_error_reported = false;
// Set by end_output: standard error takes no more lines either.
bool errors_ended = false;

void write_out(const char* text, size_t size) {
  if (size == 0 || output_stopped) return;
  const int error = platform::raw_write_stdout(text, size);
  if (error == 0) return;
  output_stopped = 1;
  if (!platform::is_broken_pipe_error(error)) output_error = error;
}

void write_held() {
  const size_t size = static_cast<size_t>(output_held);
  output_held = 0;
  write_out(output_buffer, size);
}

void report_output_error() {
  if (output_error == 0 || output_error_reported) return;
  output_error_reported = true;
  std::fprintf(stderr, "Can't write to standard output: %s!\n", platform::error_text(output_error));
}

void append(const char* text, size_t size) {
  // `output_held` is read once: it is volatile.
  size_t at = static_cast<size_t>(output_held);
  if (size > OUTPUT_CAPACITY - at) {
    write_held();
    at = 0;
    if (size > OUTPUT_CAPACITY) {
      write_out(text, size);
      return;
    }
  }
  std::memcpy(output_buffer + at, text, size);
  output_held = static_cast<std::sig_atomic_t>(at + size);
}

void append_formatted(const char* format, va_list args) PRINTF_LIKE(1, 0);
void append_formatted(const char* format, va_list args) {
  char line[1024];
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(line, sizeof line, format, args);
  if (length < 0) {
    va_end(again);
    return;
  }
  if (static_cast<size_t>(length) < sizeof line) {
    append(line, static_cast<size_t>(length));
  } else {
    // Longer than any line of a report; formatted once more at its full size.
    std::vector<char> long_line(static_cast<size_t>(length) + 1);
    std::vsnprintf(long_line.data(), long_line.size(), format, again);
    append(long_line.data(), static_cast<size_t>(length));
  }
  va_end(again);
}

}  // namespace

void out_line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  append_formatted(format, args);
  va_end(args);
  append("\n", 1);
}

void out_append_rest(std::string_view text) { append(text.data(), text.size()); }

void out_append_padded(const char* text, size_t size) {
  const size_t at = static_cast<size_t>(output_held);
  if (OUTPUT_CAPACITY - at < OUT_PADDED) {
    append(text, size);
    return;
  }
  std::memcpy(output_buffer + at, text, OUT_PADDED);
  output_held = static_cast<std::sig_atomic_t>(at + size);
}

void OutBlock::text_rest(std::string_view piece) {
  if (piece.size() > static_cast<size_t>(end_ - at_)) flush();
  if (piece.size() > sizeof text_) {
    out_append(piece);
    return;
  }
  std::memcpy(at_, piece.data(), piece.size());
  at_ += piece.size();
}

void err_line(const char* format, ...) {
  if (errors_ended) return;
  // A warning must not overtake the lines before it when both streams go to
  // one terminal.
  write_held();
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

std::string formatted_v(const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  char small[256];
  const int length = std::vsnprintf(small, sizeof small, format, args);
  std::string text;
  if (length < 0) {
    va_end(again);
    return text;
  }
  if (static_cast<size_t>(length) < sizeof small) {
    text.assign(small, static_cast<size_t>(length));
  } else {
    text.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<size_t>(length));
  }
  va_end(again);
  return text;
}

void err_cli(const char* format, ...) {
  if (errors_ended) return;
  write_held();
  std::fputs("tarvik: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

void err_sys(int error_code, const char* format, ...) {
  if (errors_ended) return;
  write_held();
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fprintf(stderr, ": %s!\n", platform::error_text(error_code));
}

void flush_output() {
  write_held();
  report_output_error();
}

bool output_failed() { return output_error != 0; }

void end_output() {
  flush_output();
  output_stopped = 1;
  errors_ended = true;
}

void flush_output_on_break() { write_held(); }
