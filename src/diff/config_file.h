#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// One whole fastecho.cfg in memory for a comparison, apart from the
// configuration store: diff looks at two files at once (the backup and the
// configuration in use, or any two the sysop names), neither of which it
// changes, so it takes no lock and no semaphore. The file is mapped where the
// host can (its pages come straight from the page cache, no copy), else read.
// Every place is checked against the file's length before it is used.

// The data of one extension block.
struct BlockData {
  uint16_t type = 0;
  std::span<const uint8_t> data;
};

struct ConfigFile {
  ConfigFile() = default;
  ~ConfigFile() { platform::unmap_file(view); }
  ConfigFile(const ConfigFile&) = delete;
  ConfigFile& operator=(const ConfigFile&) = delete;

  // The file's bytes: the view, or the copy where the host cannot map it.
  std::span<const uint8_t> bytes;
  platform::FileView view;
  std::vector<uint8_t> copy;

  std::span<const uint8_t> header;
  // Every block of the extension area, in the file's order.
  std::vector<BlockData> blocks;
  // The blocks read by meaning (the last of each type, as FastEcho takes
  // them); empty when the file has none.
  std::span<const uint8_t> akas;
  std::span<const uint8_t> packers;      // block 0x100A, FastEcho's own
  std::span<const uint8_t> dos_packers;  // block 0x000A, its DOS tools'
  std::span<const uint8_t> group_defaults;
  std::span<const uint8_t> forwards;
  size_t node_count = 0;
  size_t node_size = 0;
  size_t area_count = 0;
  size_t node_table = 0;  // file offsets
  size_t area_table = 0;

  const uint8_t* node(size_t i) const { return bytes.data() + node_table + i * node_size; }
  const uint8_t* area(size_t i) const { return bytes.data() + area_table + i * 190; }
};

// Finds the parts of a configuration held in `file.bytes`. Returns an empty
// text when the file is usable, else what is wrong with it ("revision 5, not
// 6"), for the message that names the file.
std::string place_config_parts(ConfigFile& file);

// Reads the file at `path` and places its parts. Returns 0, or 2 after the
// message: "Can't open <path>: <error>!", "Can't read <path>: <error>!" or
// "Incorrect config <path>: <what is wrong>!".
int read_config_file(const std::string& path, ConfigFile& file);
