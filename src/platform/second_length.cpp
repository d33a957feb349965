/*
 * Parses an environment override anew on every call, with 1000 as the fallback.
 */
#include "platform/second_length.h"

#include <cerrno>
#include <cstdlib>

namespace platform {

long second_in_ms() {
  const char* text = std::getenv("TARVIK_TEST_SECOND_MS");
  if (text == nullptr || *text == '\0') return 1000;
  char* end = nullptr;
  // Cleared first because strtol sets errno on overflow but never resets it.
  errno = 0;
  long value = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || value < 0 || value > 1000) return 1000;
  return value;
}

}  // namespace platform
