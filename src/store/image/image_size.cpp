// The length of the configuration that the in-memory image holds.
#include "store/image/image_size.h"

#include "base/bytes.h"
#include "store/layout.h"

size_t configured_length(const ConfigImage& image) {
  if (image.data.size() < HEADER_SIZE) return 0;  // nothing loaded
  const uint8_t* header = image.data.data();
  // 64-bit arithmetic: 65535 records of 65535 bytes do not fit in 32 bits.
  uint64_t length = HEADER_SIZE + static_cast<uint64_t>(get_u32(header + HDR_EXTENSION_SIZE)) +
                    static_cast<uint64_t>(get_u16(header + HDR_NODE_COUNT)) *
                        get_u16(header + HDR_NODE_RECORD_SIZE) +
                    static_cast<uint64_t>(get_u16(header + HDR_AREA_COUNT)) * AREA_RECORD_SIZE;
  return static_cast<size_t>(length);
}
