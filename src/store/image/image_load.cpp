// The in-memory store's side of the load: the whole file as one image, a
// private view of it where the host can map it, else read into a buffer, and
// checked.
#include "base/bytes.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "platform/platform.h"
#include "store/config_checks.h"
#include "store/config_path.h"
#include "store/config_store.h"
#include "store/image/config_image.h"
#include "store/image/image_size.h"
#include "store/layout.h"
#include "store/mapped_files.h"
#include "store/store_backend.h"

#include <algorithm>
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

// The image as a view of the file. False when the host cannot map it here;
// the caller reads the file then.
bool map_image(ConfigImage& image, int fd, size_t length, size_t room, const uint8_t* header) {
  if (platform::map_file(fd, length, room, image.view) != 0) return false;
  image.data = image.view.bytes;
  image.size = length;
  image.capacity = length + image.view.room;
  // A report on a large file holds a window of it; every other run may hold it
  // whole, and asks for large pages: a call, against reading a file that is
  // not in memory (after a save that shared its blocks on XFS or btrfs) a 4 KiB
  // page at a time, twice as slow.
  platform::set_view_extent(image.view, !image.report || length < RELEASED_FILE);
  // The header was checked as it was read; a file written in place since then
  // is no longer the file that was checked.
  if (std::memcmp(image.data, header, HEADER_SIZE) != 0) {
    platform::unmap_file(image.view);
    image.data = nullptr;
    image.size = image.capacity = 0;
    return false;
  }
  return true;
}

// The image read into a buffer, with the same room behind it as a view has.
int read_image(ConfigImage& image, int fd, size_t length, size_t room, const uint8_t* header) {
  try {
    image.buffer.resize(length + room);
  } catch (const std::bad_alloc&) {
    err_line("Not enough memory!");
    return EXIT_BAD_CONFIG;
  }
  image.data = image.buffer.data();
  image.size = length;
  image.capacity = image.buffer.size();
  std::memcpy(image.data, header, HEADER_SIZE);
  if (!read_checked_at(fd, path_text(), HEADER_SIZE, image.data + HEADER_SIZE, length - HEADER_SIZE)) return EXIT_REFUSED;
  return 0;
}

}  // namespace

ConfigImage& config_image() { return the_image; }

void store_forget() {
  tables_changed();
  platform::unmap_file(the_image.view);
  the_image = ConfigImage();
}

const uint8_t* store_header() { return the_image.size >= HEADER_SIZE ? the_image.data : EMPTY_HEADER; }

int store_load(int fd) {
  store_forget();
  ConfigImage& image = the_image;
  // A report opens the file for reading only; only its dry run of an edit
  // changes the image, and never writes it.
  image.report = platform::is_read_only(fd);

  uint8_t header[HEADER_SIZE];
  uint64_t length = 0;
  const int checked = read_checked_header(fd, path_text(), header, length);
  if (checked != 0) return checked;

  // A command adds at most one record: the room for it lies behind the image
  // from the start, so the image never has to be copied to grow.
  const size_t room = std::max<size_t>(get_u16(header + HDR_NODE_RECORD_SIZE), AREA_RECORD_SIZE);
  const size_t size = static_cast<size_t>(length);
  note_mapped_file(path_text());
  if (!map_image(image, fd, size, room, header)) {
    const int result = read_image(image, fd, size, room, header);
    if (result != 0) return result;
  }
  image.file_length = size;
  try {
    image.changed_stretches.assign((size + CHANGE_STRETCH * 64 - 1) / (CHANGE_STRETCH * 64), 0);
  } catch (const std::bad_alloc&) {
    err_line("Not enough memory!");
    return EXIT_BAD_CONFIG;
  }

  // The length rule has passed, so every block head lies inside the image.
  ExtensionBlocks blocks;
  const uint8_t* data = image.data;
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

int store_save_failure() { return EXIT_BAD_CONFIG; }

uint16_t store_packer_block_type() { return BLOCK_PACKER; }

// The image holds blocks of any size the file does.
int store_check_blocks(const ExtensionBlocks&) { return 0; }
