#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// The checks that every store makes before it trusts a size or an offset from
// fastecho.cfg. Each returns 0, or the exit code after its message.

// The length that the header's counts and sizes give the file. Counted in 64
// bits: a damaged header must not wrap around to the true length and pass.
uint64_t expected_length(const uint8_t* header);

// The revision, the length rule against the file's length on disk, and the
// record sizes: 0 or 2.
int check_header(const uint8_t* header, uint64_t file_length);

// Reads `size` bytes at `offset` of the open file `fd` (named `path` in the
// message); false after "Can't read %s: %s!" when fewer arrived.
bool read_checked_at(int fd, const char* path, uint64_t offset, uint8_t* buffer, size_t size);

// The first step of every load: the file's length, its header read into
// `header` (HEADER_SIZE bytes) and checked as check_header does. Returns 0 with
// `length` set, 1 (not read) or 2 (too short, or a header that cannot be
// right), each after its message.
int read_checked_header(int fd, const char* path, uint8_t* header, uint64_t& length);

// Where an extension block's data lies in the file.
struct BlockPlace {
  uint64_t offset = 0;  // of the data, in the file; 0 when there is no such block
  uint32_t size = 0;
  bool found() const { return offset != 0; }
};

// The blocks the stores use; a later block of a type replaces an earlier one,
// as in FastEcho.
struct ExtensionBlocks {
  BlockPlace aka;
  BlockPlace packer;
  BlockPlace group_defaults;
  BlockPlace forward_areafix;
};

// Reads the 6-byte head of the block at a file offset; false on a read error
// (the reader has printed its message).
using BlockHeadReader = std::function<bool(uint64_t file_offset, uint8_t* head)>;

// Walks the block heads of the extension area behind `header` (whose length
// rule has passed) and finds the blocks; `packer_type` is the block type that
// holds the packers in this build. Returns 0, 1 (a head not read) or 2 after
// the message: a block that runs past the area, an AKA block missing or too
// short for the main address.
int find_blocks(const uint8_t* header, uint16_t packer_type, const BlockHeadReader& read_head,
                ExtensionBlocks& out);
