#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The in-memory configuration: the whole of fastecho.cfg, read in one piece.
// Positions are offsets into `data`, so they stay valid when the buffer grows.
// The configuration is always the first
//   HEADER_SIZE + extension_size + node_count * node_record_size + area_count * 190
// bytes of `data`; removing records leaves the buffer's size as it was.

constexpr size_t NO_BLOCK = static_cast<size_t>(-1);

struct ConfigImage {
  std::vector<uint8_t> data;
  size_t aka_table = NO_BLOCK;  // data of the last AKA block; present after a successful open
  size_t aka_bytes = 0;         // its data size
  size_t packer_table = NO_BLOCK;
  size_t packer_bytes = 0;
  size_t group_defaults = NO_BLOCK;
  size_t group_defaults_bytes = 0;
  size_t node_table = 0;        // HEADER_SIZE + extension_size
  size_t area_table = 0;        // node_table + node_count * node_record_size
  bool changed = false;         // a record was taken for change, added or removed
};

// The one image of this run.
ConfigImage& config_image();
