// The configuration file as a whole: its bytes as they lie on disk, for the
// dump and its digest, and a whole new configuration put in the place of the
// loaded one, for the load.
#include "store/config_store.h"

#include "base/bytes.h"
#include "base/digest.h"
#include "base/message.h"
#include "platform/platform.h"
#include "store/config_path.h"
#include "store/layout.h"
#include "store/new_file.h"
#include "store/store_backend.h"

#include <utility>

namespace {

// The configuration that replaces the loaded one: its first bytes (the header
// and the extension area) in memory, the tables in a scratch file.
struct Replacement {
  bool active = false;
  std::vector<uint8_t> front;
  int tables_fd = -1;
  uint64_t tables_length = 0;
};
Replacement replacement;

// Reads `size` bytes of the loaded file from `offset`; false after "Can't read
// <path>: <error>!".
bool read_loaded(uint64_t offset, uint8_t* into, size_t size) {
  const int64_t got = platform::read_at(loaded_config_fd(), offset, into, size);
  if (got == static_cast<int64_t>(size)) return true;
  err_sys(got < 0 ? platform::last_error() : platform::short_read_error(), "Can't read %s", config_path().c_str());
  return false;
}

}  // namespace

const uint8_t* config_header_bytes() { return store_header(); }

bool read_extension_area(std::vector<uint8_t>& out) {
  // The dump reads the file as it lies on disk, before any change.
  out.resize(get_u32(store_header() + HDR_EXTENSION_SIZE));
  return read_loaded(HEADER_SIZE, out.data(), out.size());
}

std::optional<std::string> loaded_file_digest() {
  const int64_t length = platform::file_length(loaded_config_fd());
  if (length < 0) {
    err_sys(platform::last_error(), "Can't read %s", config_path().c_str());
    return std::nullopt;
  }
  Digest digest;
  const int error = digest.add_file(loaded_config_fd(), 0, static_cast<uint64_t>(length));
  if (error != 0) {
    err_sys(error, "Can't read %s", config_path().c_str());
    return std::nullopt;
  }
  return digest.text();
}

void replace_config(std::vector<uint8_t> front, int tables_fd, uint64_t tables_length) {
  if (replacement.tables_fd >= 0) platform::close_file(replacement.tables_fd);
  replacement.active = true;
  replacement.front = std::move(front);
  replacement.tables_fd = tables_fd;
  replacement.tables_length = tables_length;
}

bool config_to_save() { return config_changed() || replacement.active; }

int write_config(int fd, int& error) {
  if (!replacement.active) return store_write(fd, error);
  const uint64_t length = replacement.front.size() + replacement.tables_length;
  NewFileWriter out(fd, replacement.tables_fd, replacement.tables_length, length);
  if (out.write(replacement.front.data(), replacement.front.size()) &&
      out.copy(0, replacement.tables_length) && out.finish())
    return 0;
  error = out.error();
  return -1;
}
