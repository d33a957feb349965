#include "base/message.h"

#include "platform/platform.h"

#include <cstdarg>
#include <cstdio>

void out_line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
  std::fputc('\n', stdout);
}

void out_text(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
}

void err_line(const char* format, ...) {
  // Standard output is buffered; a warning must not overtake the lines before it
  // when both streams go to one terminal.
  std::fflush(stdout);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

void err_sys(int error_code, const char* format, ...) {
  std::fflush(stdout);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fprintf(stderr, ": %s!\n", platform::error_text(error_code));
}

void flush_output() { std::fflush(stdout); }
