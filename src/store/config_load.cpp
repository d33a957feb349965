// Opening fastecho.cfg, reading it whole and checking it before any command
// trusts a size or an offset from it; the run's single cleanup.
#include "store/config_store.h"

#include "base/bytes.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "platform/platform.h"
#include "store/busy_semaphore.h"
#include "store/config_check.h"
#include "store/config_image.h"
#include "store/config_path.h"
#include "store/edit_lock.h"
#include "store/layout.h"
#include "store/save_config.h"

#include <cstring>
#include <new>
#include <string>

namespace {

// FastEcho and its setup program hold the file for a moment while they write
// it; ten attempts a second apart outlast that.
constexpr int OPEN_ATTEMPTS = 10;

// A namespace-scope object with a constexpr constructor: it exists before any
// code runs, so the break handler may reach it at any moment.
ConfigImage the_image;

const char* path_text() { return config_path().c_str(); }

// Opens config_path (for reading only when `read_only`), waiting while another
// program holds the file. Returns the handle, or -1 after the message.
int open_waiting(bool read_only) {
  for (int attempt = 1;; ++attempt) {
    int fd = read_only ? platform::open_read_only(path_text()) : platform::open_existing(path_text());
    if (fd >= 0) return fd;
    int error = platform::last_error();
    // Only what another program can cause and undo is waited out; a missing
    // file or a denied permission ends the run at once.
    if (!platform::is_open_wait_error(error)) {
      err_sys(error, "Can't open %s", path_text());
      return -1;
    }
    if (attempt == 1) {
      err_line("Can't open %s: %s (another copy running?), waiting...", path_text(),
               platform::error_text(error));
      flush_output();
    }
    platform::sleep_one_second();
    if (attempt == OPEN_ATTEMPTS) {
      err_line("Can't open %s, exiting", path_text());
      return -1;
    }
  }
}

// Reads `size` bytes; false after "Can't read" (naming `path`) when fewer arrived.
bool read_exactly(int fd, uint8_t* buffer, size_t size, const char* path) {
  int64_t got = platform::read_fully(fd, buffer, size);
  if (got == static_cast<int64_t>(size)) return true;
  // A file that ended early has no system error of its own.
  int error = got < 0 ? platform::last_error() : platform::short_read_error();
  err_sys(error, "Can't read %s", path);
  return false;
}

// The length that the header's counts and sizes give the file. Counted in 64
// bits: a damaged header must not wrap around to the true length and pass.
uint64_t expected_length(const uint8_t* header) {
  return HEADER_SIZE + static_cast<uint64_t>(get_u32(header + HDR_EXTENSION_SIZE)) +
         static_cast<uint64_t>(get_u16(header + HDR_NODE_COUNT)) * get_u16(header + HDR_NODE_RECORD_SIZE) +
         static_cast<uint64_t>(get_u16(header + HDR_AREA_COUNT)) * get_u16(header + HDR_AREA_RECORD_SIZE);
}

// Walks the extension area and records the blocks the commands use; a later
// block of a type replaces an earlier one, as in FastEcho. Returns 0, or 2
// after the message when a block runs past the area or the AKA block is
// missing or empty. The length rule has passed, so the area lies inside data.
int find_blocks(ConfigImage& image) {
  const uint8_t* data = image.data.data();
  const size_t extension_size = get_u32(data + HDR_EXTENSION_SIZE);
  size_t offset = 0;  // from the start of the extension area
  while (offset < extension_size) {
    const size_t file_offset = HEADER_SIZE + offset;
    if (extension_size - offset < BLOCK_HEAD_SIZE) {
      err_line("Incorrect config: extension block head at offset %zu runs past the extension area!", file_offset);
      return EXIT_BAD_CONFIG;
    }
    const uint16_t type = get_u16(data + file_offset);
    const size_t size = get_u32(data + file_offset + 2);
    if (size > extension_size - offset - BLOCK_HEAD_SIZE) {
      err_line("Incorrect config: extension block at offset %zu (type %u, %zu bytes) runs past the extension area!",
               file_offset, static_cast<unsigned>(type), size);
      return EXIT_BAD_CONFIG;
    }
    const size_t block_data = file_offset + BLOCK_HEAD_SIZE;
    if (type == BLOCK_AKA) {
      image.aka_table = block_data;
      image.aka_bytes = size;
    } else if (type == BLOCK_PACKER) {
      image.packer_table = block_data;
      image.packer_bytes = size;
    } else if (type == BLOCK_GROUP_DEFAULTS) {
      image.group_defaults = block_data;
      image.group_defaults_bytes = size;
    }
    offset += BLOCK_HEAD_SIZE + size;
  }
  if (image.aka_table == NO_BLOCK) {
    err_line("Incorrect config!");
    return EXIT_BAD_CONFIG;
  }
  // Every address that a command completes comes from AKA 0.
  if (image.aka_bytes < AKA_ENTRY_SIZE) {
    err_line("Incorrect config: AKA block of %zu bytes holds no address!", image.aka_bytes);
    return EXIT_BAD_CONFIG;
  }
  return 0;
}

// Reads the whole file from fd's current position (its start) into `image` and
// checks it; `path` is the file's name for the messages. Returns 0, or the exit
// code after the message; never closes fd.
int load_image(int fd, ConfigImage& image, const char* path) {
  image.data = std::vector<uint8_t>();
  image.aka_table = image.packer_table = image.group_defaults = NO_BLOCK;
  image.aka_bytes = image.packer_bytes = image.group_defaults_bytes = 0;

  const int64_t length = platform::file_length(fd);
  if (length < 0) {
    err_sys(platform::last_error(), "Can't read %s", path);
    return EXIT_REFUSED;
  }
  if (length < static_cast<int64_t>(HEADER_SIZE)) {
    err_line("Incorrect config!");
    return EXIT_BAD_CONFIG;
  }
  // The header is checked before the buffer for the whole file is taken, so a
  // huge file that is no configuration never costs its length in memory.
  uint8_t header[HEADER_SIZE];
  if (!read_exactly(fd, header, HEADER_SIZE, path)) return EXIT_REFUSED;
  if (get_u16(header + HDR_REVISION) != CONFIG_REVISION) {
    err_line("Incorrect config revision!");
    return EXIT_BAD_CONFIG;
  }
  const uint64_t expected = expected_length(header);
  if (expected != static_cast<uint64_t>(length)) {
    err_line("Incorrect config length (expected %ld)!", static_cast<long>(expected));
    return EXIT_BAD_CONFIG;
  }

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

  try {
    image.data.resize(static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    err_line("Not enough memory!");
    return EXIT_BAD_CONFIG;
  }
  std::memcpy(image.data.data(), header, HEADER_SIZE);
  if (!read_exactly(fd, image.data.data() + HEADER_SIZE, image.data.size() - HEADER_SIZE, path))
    return EXIT_REFUSED;

  image.node_table = HEADER_SIZE + get_u32(header + HDR_EXTENSION_SIZE);
  image.area_table = image.node_table + static_cast<size_t>(get_u16(header + HDR_NODE_COUNT)) * node_size;
  return find_blocks(image);
}

// FastEcho's semaphore directory, read up to its NUL and never into the
// fields that follow it.
std::string semaphore_dir(const ConfigImage& image) {
  return std::string(field_text(image.data.data() + HDR_SEMAPHORE_DIR, HDR_SEMAPHORE_DIR_END - HDR_SEMAPHORE_DIR));
}

void close_config_fd(ConfigImage& image) {
  if (image.config_fd >= 0) platform::close_file(image.config_fd);
  image.config_fd = -1;
}

}  // namespace

ConfigImage& config_image() { return the_image; }

int open_config(Access access) {
  const bool report = access == Access::report;
  ConfigImage& image = the_image;
  close_config_fd(image);
  image = ConfigImage();

  // A report only reads: a user who may read fastecho.cfg but not write it can
  // still run check and list.
  image.config_fd = open_waiting(report);
  if (image.config_fd < 0) return EXIT_REFUSED;
  BusyNotice notice;
  if (!report) {
    // Editing runs of this tool take turns, whatever FastEcho's semaphore
    // setting; the file is opened again once the lock is ours, since the run
    // that held it may have replaced it meanwhile.
    int locked = take_edit_lock(directory_name(edit_target_path()), notice);
    if (locked != 0) {
      close_config_fd(image);
      return locked;
    }
    close_config_fd(image);
    image.config_fd = platform::open_existing(path_text());
    if (image.config_fd < 0) {
      err_sys(platform::last_error(), "Can't open %s", path_text());
      release_config();
      return EXIT_REFUSED;
    }
  }
  int result = load_image(image.config_fd, image, path_text());
  if (result != 0) {
    if (report) {
      close_config_fd(image);
    } else {
      release_config();
    }
    return result;
  }
  if (report) return 0;

  const std::string busy_dir = semaphore_dir(image);
  if (busy_dir.empty()) return 0;  // FastEcho set up without a busy semaphore

  // Until the semaphore is ours, FastEcho may rewrite the file (and does, if
  // we have to wait): what was read before is stale, and saving it would undo
  // its change. So the file is closed while the semaphore is taken and read
  // again, through a fresh open, once nobody else writes it: FastEcho's tools
  // may replace the file by renaming a new one onto it, so a handle taken
  // before could still show the old one.
  close_config_fd(image);
  result = take_busy_semaphore(busy_dir.c_str(), notice);
  if (result != 0) {
    release_config();
    return result;
  }
  image.config_fd = platform::open_existing(path_text());
  if (image.config_fd < 0) {
    err_sys(platform::last_error(), "Can't open %s", path_text());
    release_config();
    return EXIT_REFUSED;
  }
  result = load_image(image.config_fd, image, path_text());
  if (result != 0) {
    release_config();
    return result;
  }
  return 0;
}

void release_config() {
  // Without the edit lock or a semaphore path there is nothing of this run's to
  // clean up: a reporting command's file is closed by the end of the process.
  if (!semaphore_path_set() && !edit_lock_held()) return;
  close_config_fd(the_image);
  release_semaphore();
  // Last: until the semaphore file is gone another run of ours must not take
  // it for left over.
  release_edit_lock();
}

void release_config_on_break() {
  // The edit lock goes with the process.
  if ((semaphore_path_set() || edit_lock_held()) && the_image.config_fd >= 0)
    platform::raw_close(the_image.config_fd);
  release_semaphore_on_break();
  abandon_save_on_break();
}

int check_config_file(int fd, const char* path) {
  ConfigImage scratch;
  return load_image(fd, scratch, path);
}
