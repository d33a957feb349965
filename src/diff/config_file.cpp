// The reader of a whole configuration for diff.
#include "diff/config_file.h"

#include "base/bytes.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "platform/platform.h"
#include "store/config_path.h"
#include "store/config_store.h"
#include "store/layout.h"
#include "store/mapped_files.h"
#include "store/packer_blocks.h"

#include <algorithm>

namespace {

constexpr uint16_t DOS_PACKER_BLOCK = PACKER_BLOCK_TYPES[1];

std::string number(uint64_t value) { return std::to_string(value); }

// The entries of a block that the header's count puts in use, as far as the
// block holds them whole: FastEcho's setup leaves room behind the count.
std::span<const uint8_t> entries_in_use(std::span<const uint8_t> data, size_t count, size_t entry_size) {
  if (entry_size == 0) return {};
  return data.first(std::min(count, data.size() / entry_size) * entry_size);
}

}  // namespace

std::string place_config_parts(ConfigFile& file) {
  const std::span<const uint8_t> bytes = file.bytes;
  if (bytes.size() < HEADER_SIZE) return "shorter than its " + number(HEADER_SIZE) + "-byte header";
  const uint8_t* header = bytes.data();
  file.header = std::span<const uint8_t>(header, HEADER_SIZE);
  const unsigned revision = get_u16(header + HDR_REVISION);
  if (revision != CONFIG_REVISION) return "revision " + number(revision) + ", not " + number(CONFIG_REVISION);
  // Counted in 64 bits: a damaged header must not wrap around to the true length.
  const uint64_t extension_size = get_u32(header + HDR_EXTENSION_SIZE);
  file.node_count = get_u16(header + HDR_NODE_COUNT);
  file.node_size = get_u16(header + HDR_NODE_RECORD_SIZE);
  file.area_count = get_u16(header + HDR_AREA_COUNT);
  const unsigned area_size = get_u16(header + HDR_AREA_RECORD_SIZE);
  const uint64_t expected = HEADER_SIZE + extension_size + uint64_t{file.node_count} * file.node_size +
                            uint64_t{file.area_count} * area_size;
  if (expected != bytes.size()) return "length " + number(bytes.size()) + ", expected " + number(expected);
  if (file.node_size < NODE_FIXED_SIZE)
    return "node record size " + number(file.node_size) + " is below " + number(NODE_FIXED_SIZE);
  if (area_size != AREA_RECORD_SIZE)
    return "area record size " + number(area_size) + " is not " + number(AREA_RECORD_SIZE);
  file.node_table = static_cast<size_t>(HEADER_SIZE + extension_size);
  file.area_table = file.node_table + file.node_count * file.node_size;

  file.blocks.clear();
  std::span<const uint8_t> akas, packers, dos_packers, group_defaults, forwards;
  bool aka_found = false;
  uint64_t offset = 0;  // from the start of the extension area
  while (offset < extension_size) {
    const size_t at = static_cast<size_t>(HEADER_SIZE + offset);
    if (extension_size - offset < BLOCK_HEAD_SIZE)
      return "extension block head at offset " + number(at) + " runs past the extension area";
    const uint16_t type = get_u16(header + at);
    const uint32_t size = get_u32(header + at + 2);
    if (size > extension_size - offset - BLOCK_HEAD_SIZE)
      return "extension block at offset " + number(at) + " (type " + number(type) + ", " + number(size) +
             " bytes) runs past the extension area";
    const std::span<const uint8_t> data(header + at + BLOCK_HEAD_SIZE, size);
    file.blocks.push_back(BlockData{type, data});
    if (type == BLOCK_AKA) {
      akas = data;
      aka_found = true;
    } else if (type == BLOCK_PACKER) {
      packers = data;
    } else if (type == DOS_PACKER_BLOCK) {
      dos_packers = data;
    } else if (type == BLOCK_GROUP_DEFAULTS) {
      group_defaults = data;
    } else if (type == BLOCK_FORWARD_AREAFIX) {
      forwards = data;
    }
    offset += BLOCK_HEAD_SIZE + size;
  }
  if (!aka_found) return "no AKA block";
  if (akas.size() < AKA_ENTRY_SIZE) return "AKA block of " + number(akas.size()) + " bytes holds no address";
  file.akas = entries_in_use(akas, header[HDR_AKA_COUNT], AKA_ENTRY_SIZE);
  file.packers = entries_in_use(packers, packers.size() / PACKER_ENTRY_SIZE, PACKER_ENTRY_SIZE);
  file.dos_packers = entries_in_use(dos_packers, dos_packers.size() / PACKER_ENTRY_SIZE, PACKER_ENTRY_SIZE);
  const size_t group_default_size = get_u16(header + HDR_GROUP_DEFAULT_SIZE);
  file.group_defaults = group_default_size < GROUP_DEFAULT_MIN_SIZE
                            ? std::span<const uint8_t>()
                            : entries_in_use(group_defaults, header[HDR_GROUP_DEFAULT_COUNT], group_default_size);
  file.forwards = entries_in_use(forwards, header[HDR_FORWARD_COUNT], FORWARD_RECORD_SIZE);
  return {};
}

namespace {

// The whole file, mapped (the comparison reads every page, so they come in at
// once and in large pieces) or else read. Returns 0 or the error. Mapping rather
// than reading took diff of the benchmark's large file from 20 ms to 10 ms
// (bench "diff after rmnode").
int load_bytes(int fd, size_t length, const std::string& path, ConfigFile& file) {
  if (length > 0 && platform::map_file(fd, length, 0, file.view) == 0) {
    platform::set_view_extent(file.view, true);
    platform::load_view_pages(file.view, 0, length);
    file.bytes = std::span<const uint8_t>(file.view.bytes, length);
    note_mapped_file(path);
    return 0;
  }
  file.copy.resize(length);
  const int64_t got = platform::read_fully(fd, file.copy.data(), length);
  // A file that ended early has no system error of its own.
  if (got < 0) return platform::last_error();
  if (static_cast<size_t>(got) != length) return platform::short_read_error();
  file.bytes = file.copy;
  return 0;
}

}  // namespace

int read_config_file(const std::string& path, ConfigFile& file) {
  const int fd = platform::open_read_only(path.c_str());
  if (fd < 0) {
    err_sys(platform::last_error(), "Can't open %s", path.c_str());
    return EXIT_BAD_CONFIG;
  }
  const int64_t length = platform::file_length(fd);
  const bool sized = length >= 0;
  int error = sized ? 0 : platform::last_error();
  if (sized) error = load_bytes(fd, static_cast<size_t>(length), path, file);
  const bool read = sized && error == 0;
  platform::close_file(fd);
  if (!read) {
    err_sys(error, "Can't read %s", path.c_str());
    return EXIT_BAD_CONFIG;
  }
  const std::string wrong = place_config_parts(file);
  if (!wrong.empty()) {
    err_line("Incorrect config %s: %s!", path.c_str(), wrong.c_str());
    return EXIT_BAD_CONFIG;
  }
  return 0;
}
