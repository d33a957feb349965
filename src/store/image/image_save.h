#pragma once

#include "store/image/config_image.h"

#include <cstddef>
#include <vector>

// Store-internal: what the in-memory store asks of the new file's writer. The
// new file is the image's stretches in the order of its layout; of each, the
// bytes that still hold the old file's (never changed, not moved) go as copies
// of the old file, which the writer shares block by block where the file
// system can, and the rest as bytes written from the image.

// One request: `length` bytes of the image at `source`, a copy of the same
// bytes of the old file (`copy`) or written.
struct SaveRequest {
  bool copy = false;
  size_t source = 0;
  size_t length = 0;
  bool operator==(const SaveRequest&) const = default;
};

// The requests that make a new file of `length` bytes from `image`, in order,
// neighbours of a kind joined where their sources follow on.
std::vector<SaveRequest> save_requests(const ConfigImage& image, size_t length);
