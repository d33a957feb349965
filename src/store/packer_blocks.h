#pragma once

#include "store/layout.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// FastEcho 1.46 keeps its packers in the extension block 0x100A, its DOS tools
// (and the small build, which reads the file as they do) in 0x000A. A file
// written by one of them may hold either block or both; each store reads only
// its own. A question about the file itself (does some packer entry exist for
// an index?) has to look at both.
constexpr uint16_t PACKER_BLOCK_TYPES[] = {BLOCK_PACKER, 0x000A};

// One packer block that the file holds: its type and how many whole 74-byte
// entries its data has (the last block of that type, as FastEcho uses it).
struct PackerBlockEntries {
  uint16_t type = 0;
  size_t entries = 0;
};

// Finds the packer blocks of the loaded configuration, in the order of
// PACKER_BLOCK_TYPES, by reading the block heads of the open file: the same
// in both builds, whichever block the store keeps. Returns 0 with `out` holding
// the blocks present (none, one or two), or 1 after "Can't read ...!" when a
// block head could not be read.
int find_packer_blocks(std::vector<PackerBlockEntries>& out);
