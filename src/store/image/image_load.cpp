// The in-memory store's side of the load and the save: the whole file read into
// one image and checked, and the image written back in one piece.
#include "base/bytes.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "platform/platform.h"
#include "store/config_checks.h"
#include "store/config_path.h"
#include "store/image/config_image.h"
#include "store/image/image_size.h"
#include "store/layout.h"
#include "store/store_backend.h"

#include <cstring>
#include <new>

namespace {

// A namespace-scope object with a constexpr constructor: it exists before any
// code runs.
ConfigImage the_image;

// Read in place of the header before a configuration is loaded, so that no
// accessor ever reads outside the image.
const uint8_t EMPTY_HEADER[HEADER_SIZE] = {};

const char* path_text() { return config_path().c_str(); }

size_t position_of(const BlockPlace& place) { return place.found() ? static_cast<size_t>(place.offset) : NO_BLOCK; }

}  // namespace

ConfigImage& config_image() { return the_image; }

void store_forget() { the_image = ConfigImage(); }

const uint8_t* store_header() {
  return the_image.data.size() >= HEADER_SIZE ? the_image.data.data() : EMPTY_HEADER;
}

int store_load(int fd) {
  ConfigImage& image = the_image;
  image = ConfigImage();

  uint8_t header[HEADER_SIZE];
  uint64_t length = 0;
  const int checked = read_checked_header(fd, path_text(), header, length);
  if (checked != 0) return checked;

  try {
    image.data.resize(static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    err_line("Not enough memory!");
    return EXIT_BAD_CONFIG;
  }
  std::memcpy(image.data.data(), header, HEADER_SIZE);
  if (!read_checked_at(fd, path_text(), HEADER_SIZE, image.data.data() + HEADER_SIZE, image.data.size() - HEADER_SIZE))
    return EXIT_REFUSED;

  // The length rule has passed, so every block head lies inside the image.
  ExtensionBlocks blocks;
  const uint8_t* data = image.data.data();
  const int found = find_blocks(header, store_packer_block_type(), [data](uint64_t offset, uint8_t* head) {
    std::memcpy(head, data + offset, BLOCK_HEAD_SIZE);
    return true;
  }, blocks);
  if (found != 0) return found;
  image.aka_table = position_of(blocks.aka);
  image.aka_bytes = blocks.aka.size;
  image.packer_table = position_of(blocks.packer);
  image.packer_bytes = blocks.packer.size;
  image.group_defaults = position_of(blocks.group_defaults);
  image.group_defaults_bytes = blocks.group_defaults.size;
  image.node_table = HEADER_SIZE + get_u32(header + HDR_EXTENSION_SIZE);
  image.area_table = image.node_table + static_cast<size_t>(get_u16(header + HDR_NODE_COUNT)) *
                                            get_u16(header + HDR_NODE_RECORD_SIZE);
  return 0;
}

int store_write(int fd, int& error) {
  const ConfigImage& image = the_image;
  // The commands keep the header's counts within the buffer; should one not
  // have, nothing is written rather than bytes from outside the image.
  const size_t length = configured_length(image);
  if (length < HEADER_SIZE || length > image.data.size()) {
    error = platform::short_read_error();
    return -1;
  }
  const int64_t written = platform::write_fully(fd, image.data.data(), length);
  if (written < 0 || static_cast<uint64_t>(written) != length) {
    error = platform::last_error();
    return -1;
  }
  return 0;
}

int store_save_failure() { return EXIT_BAD_CONFIG; }

uint16_t store_packer_block_type() { return BLOCK_PACKER; }

// The image holds blocks of any size the file does.
int store_check_blocks(const ExtensionBlocks&) { return 0; }
