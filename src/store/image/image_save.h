#pragma once

#include "store/image/config_image.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Store-internal: how a save lays out fastecho.new. Where the file system can
// share blocks between files (XFS, btrfs), every block that still holds the old
// file's bytes at the same place is taken over from it, and only the rest is
// written from the image.

// One stretch of the new file: shared with the old file, or written.
struct SaveSpan {
  size_t offset = 0;
  size_t length = 0;
  bool shared = false;
  bool operator==(const SaveSpan&) const = default;
};

// The stretches of a new file of `length` bytes made from `image`, in order,
// without gaps, neighbours of a kind joined. `block` is the file system's
// sharing unit (from share_block_size); a block is shared when it lies inside
// what still lines up with the old file and none of its bytes changed (the
// partial block at the end only when both files end there). Without a usable
// block size, or with nothing to share, the whole file is one written span.
std::vector<SaveSpan> plan_save(const ConfigImage& image, size_t length, uint64_t block);
