// The checks of fastecho.cfg that come before any command trusts it.
#include "store/config_checks.h"

#include "base/bytes.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "platform/platform.h"
#include "store/layout.h"

bool read_checked_at(int fd, const char* path, uint64_t offset, uint8_t* buffer, size_t size) {
  const int64_t got = platform::read_at(fd, offset, buffer, size);
  // A short read arrives as a count below size, not as a negative result, so both cases must fail
  // here.
  if (got == static_cast<int64_t>(size)) return true;
  // A file that ended early has no system error of its own.
  const int error = got < 0 ? platform::last_error() : platform::short_read_error();
  err_sys(error, "Can't read %s", path);
  return false;
}

int read_checked_header(int fd, const char* path, uint8_t* header, uint64_t& length) {
  const int64_t size = platform::file_length(fd);
  if (size < 0) {
    err_sys(platform::last_error(), "Can't read %s", path);
    return EXIT_REFUSED;
  }
  // Tested before the read, so that a file too short for a header counts as a bad configuration
  // (2) and not as a failed read (1).
  if (size < static_cast<int64_t>(HEADER_SIZE)) {
    err_line("Incorrect config!");
    return EXIT_BAD_CONFIG;
  }
  // The header is checked before anything larger is read or taken, so a huge
  // file that is no configuration never costs its length in memory.
  if (!read_checked_at(fd, path, 0, header, HEADER_SIZE)) return EXIT_REFUSED;
  length = static_cast<uint64_t>(size);
  return check_header(header, length);
}

// Sums the header, the extension area, the node records and the area records. With 50 extension
// bytes, 2 nodes of 100 and 3 areas of 190, the result is HEADER_SIZE + 50 + 200 + 570. Each count
// is widened before it is multiplied, since 65535 * 65535 does not fit a 32-bit int.
uint64_t expected_length(const uint8_t* header) {
  return HEADER_SIZE + static_cast<uint64_t>(get_u32(header + HDR_EXTENSION_SIZE)) +
         static_cast<uint64_t>(get_u16(header + HDR_NODE_COUNT)) * get_u16(header + HDR_NODE_RECORD_SIZE) +
         static_cast<uint64_t>(get_u16(header + HDR_AREA_COUNT)) * get_u16(header + HDR_AREA_RECORD_SIZE);
}

int check_header(const uint8_t* header, uint64_t file_length) {
  if (get_u16(header + HDR_REVISION) != CONFIG_REVISION) {
    err_line("Incorrect config revision!");
    return EXIT_BAD_CONFIG;
  }
  // Equality also proves that the extension area lies inside the file, which find_blocks relies on
  // when it walks by the header's size alone.
  const uint64_t expected = expected_length(header);
  if (expected != file_length) {
    err_line("Incorrect config length (expected %llu)!", static_cast<unsigned long long>(expected));
    return EXIT_BAD_CONFIG;
  }
  // A node record may be longer than the fixed part, but never shorter. The size is checked even
  // when the node count is zero.
  const unsigned node_size = get_u16(header + HDR_NODE_RECORD_SIZE);
  if (node_size < NODE_FIXED_SIZE) {
    err_line("Incorrect config: node record size %u is below %zu!", node_size, NODE_FIXED_SIZE);
    return EXIT_BAD_CONFIG;
  }
  // Every area walk and the save step in 190-byte records.
  const unsigned area_size = get_u16(header + HDR_AREA_RECORD_SIZE);
  if (area_size != AREA_RECORD_SIZE) {
    err_line("Incorrect config: area record size %u is not %zu!", area_size, AREA_RECORD_SIZE);
    return EXIT_BAD_CONFIG;
  }
  return 0;
}

// Hops from head to head without reading any block's data. After a failure, out may already hold
// some of the places.
int find_blocks(const uint8_t* header, uint16_t packer_type, const BlockHeadReader& read_head,
                ExtensionBlocks& out) {
  out = ExtensionBlocks{};
  const uint64_t extension_size = get_u32(header + HDR_EXTENSION_SIZE);
  uint64_t offset = 0;  // from the start of the extension area
  while (offset < extension_size) {
    const uint64_t file_offset = HEADER_SIZE + offset;
    if (extension_size - offset < BLOCK_HEAD_SIZE) {
      err_line("Incorrect config: extension block head at offset %zu runs past the extension area!",
               static_cast<size_t>(file_offset));
      return EXIT_BAD_CONFIG;
    }
    uint8_t head[BLOCK_HEAD_SIZE];
    if (!read_head(file_offset, head)) return EXIT_REFUSED;
    const uint16_t type = get_u16(head);
    const uint32_t size = get_u32(head + 2);
    // Subtracting from what remains cannot wrap, because the head is known to fit. With an area of
    // 100 bytes and a head at offset 20, 74 data bytes are accepted and end the walk exactly; 75
    // are refused.
    if (size > extension_size - offset - BLOCK_HEAD_SIZE) {
      err_line("Incorrect config: extension block at offset %zu (type %u, %zu bytes) runs past the extension area!",
               static_cast<size_t>(file_offset), static_cast<unsigned>(type), static_cast<size_t>(size));
      return EXIT_BAD_CONFIG;
    }
    // The data lies behind the header, so its offset is never 0 and found() holds even for an
    // empty block.
    const BlockPlace place{file_offset + BLOCK_HEAD_SIZE, size};
    if (type == BLOCK_AKA) {
      out.aka = place;
    } else if (type == packer_type) {
      out.packer = place;
    } else if (type == BLOCK_GROUP_DEFAULTS) {
      out.group_defaults = place;
    } else if (type == BLOCK_FORWARD_AREAFIX) {
      out.forward_areafix = place;
    }
    // Blocks of other types are stepped over too. The head's size alone moves the offset forward,
    // so empty blocks cannot stall the loop.
    offset += BLOCK_HEAD_SIZE + size;
  }
  if (!out.aka.found()) {
    err_line("Incorrect config!");
    return EXIT_BAD_CONFIG;
  }
  // Every address that a command completes comes from AKA 0.
  if (out.aka.size < AKA_ENTRY_SIZE) {
    err_line("Incorrect config: AKA block of %zu bytes holds no address!", static_cast<size_t>(out.aka.size));
    return EXIT_BAD_CONFIG;
  }
  return 0;
}
