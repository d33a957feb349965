#pragma once

#include "store/image/config_image.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Store-internal: how a save lays out fastecho.new. The new file is made of the
// image's stretches in the order of its layout. Where the file system can share
// blocks between files (XFS, btrfs), every block of the new file that comes
// whole from a block of the old file's unchanged bytes is taken over from it,
// and only the rest is written from the image.

// One stretch of the new file at `offset`: `length` bytes shared with the old
// file from `source`, or written from the image's bytes at `source`. The image
// holds an unchanged byte where the old file has it, so a shared span may also
// be written.
struct SaveSpan {
  size_t offset = 0;
  size_t length = 0;
  bool shared = false;
  size_t source = 0;
  bool operator==(const SaveSpan&) const = default;
};

// The stretches of a new file of `length` bytes made from `image`, in order,
// without gaps, neighbours of a kind joined where their sources follow on.
// `block` is the file system's sharing unit (from share_block_size); a block
// of the new file is shared when it comes from one stretch of the image, at a
// source offset that is a whole number of blocks away from its own, inside what
// still lines up with the old file and with none of its bytes changed (a
// partial block only when it ends both files). Without a usable block size, or
// with nothing to share, every span is written; the whole file is never one
// shared span.
std::vector<SaveSpan> plan_save(const ConfigImage& image, size_t length, uint64_t block);
