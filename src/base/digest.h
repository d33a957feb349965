#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A digest of a file's bytes, to tell whether a file is still the one it was:
// the dump of a configuration records it, and the load compares it with the
// file it would replace. XXH3 with 128 bits (the xxHash library): not a
// defence against someone who forges a file, but no change a sysop or a
// robot makes passes for no change.
class Digest {
 public:
  Digest();
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  // Adds bytes: the dump adds each record where it lies, just after it has
  // written it, while its bytes are still in the processor's cache.
  void add(const uint8_t* bytes, size_t size);
  // Adds `length` bytes of the open file `fd` from `offset`, read a piece at
  // a time. Returns 0, or the system's error of the read that failed (a file
  // shorter than that gives platform::short_read_error()).
  int add_file(int fd, uint64_t offset, uint64_t length);
  // "xxh3-128:" and 32 lower-case hex digits, of the bytes added so far.
  std::string text();

 private:
  void* state_;
};
