#pragma once

#include <cstddef>
#include <string>

// A relative path of exactly `length` characters, in names short enough for
// any file system: for the tests of the 255-character rule of paths.
inline std::string path_of_length(size_t length) {
  std::string path;
  while (length > 61) {
    path += std::string(60, 'd') + "/";
    length -= 61;
  }
  return path + std::string(length, 'e');
}
