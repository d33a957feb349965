// The in-memory store's side of the save: the new file made from the image by
// the shared writer, the unchanged bytes as copies of the old file.
#include "store/image/image_save.h"

#include "base/message.h"
#include "store/config_store.h"
#include "platform/platform.h"
#include "store/image/image_size.h"
#include "store/layout.h"
#include "store/mapped_files.h"
#include "store/new_file.h"
#include "store/store_backend.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The node table goes out in pieces of this size when a clearing waits for the save.
constexpr size_t CLEARED_PIECE = size_t{1} << 20;

// Calls each(source, length) for the stretches of the image that make up the
// new file of `length` bytes, in order.
template <typename Each>
void for_each_stretch(const ConfigImage& image, size_t length, Each&& each) {
  if (image.layout.empty()) {
    each(size_t{0}, length);
    return;
  }
  for (const ImageStretch& stretch : image.layout) each(stretch.source, stretch.length);
}

void add_request(std::vector<SaveRequest>& requests, bool copy, size_t source, size_t length) {
  if (length == 0) return;
  if (!requests.empty() && requests.back().copy == copy &&
      requests.back().source + requests.back().length == source) {
    requests.back().length += length;
    return;
  }
  requests.push_back({copy, source, length});
}

// True when the image's layout makes a file of `length` bytes from bytes that
// lie inside the image.
bool layout_fits(const ConfigImage& image, size_t length) {
  size_t total = 0;
  bool inside = true;
  for_each_stretch(image, length, [&](size_t source, size_t bytes) {
    inside = inside && source <= image.size && bytes <= image.size - source;
    total += bytes;
  });
  return inside && total == length;
}

// True when the old file is shorter than when it was loaded: another program
// cut it short, and the pages of the view past its new end are gone.
bool cut_short(int from) {
  const int64_t now = platform::file_length(from);
  return now >= 0 && static_cast<uint64_t>(now) < config_image().file_length;
}

// The node table's bytes [from, to) of the image written with the clearing
// the store left for the save (ConfigImage::cleared_numbers): a piece at a
// time copied into `piece`, each node record's bits and-ed with `kept`. The
// view's pages of a piece are brought in first and go again once it is written.
bool write_cleared(NewFileWriter& out, const ConfigImage& image, size_t from, size_t to, std::vector<uint8_t>& piece,
                   const std::vector<uint8_t>& kept) {
  const size_t table = image.node_table;
  const size_t record_size = node_record_size();
  for (size_t at = from; at < to;) {
    const size_t end = std::min(to, at + piece.size());
    platform::load_view_pages(image.view, at, end - at);
    std::memcpy(piece.data(), image.data + at, end - at);
    // Plain pointers: a store through a byte pointer could change a vector's
    // own, which would keep the loop from running a vector register at a time.
    uint8_t* const bytes = piece.data();
    const uint8_t* const mask = kept.data();
    for (size_t node = (at - table) / record_size; table + node * record_size < end; ++node) {
      const size_t bits = table + node * record_size + NODE_FIXED_SIZE;
      const size_t low = std::max(at, bits);
      const size_t high = std::min(end, bits + kept.size());
      uint8_t* const into = bytes + (low - at);
      const uint8_t* const by = mask + (low - bits);
      for (size_t i = 0; i + low < high; ++i) into[i] &= by[i];
    }
    if (!out.write(piece.data(), end - at)) return false;
    release_unchanged(image, at, end);
    at = end;
  }
  return true;
}

// Puts one request, the part of it in the node table through write_cleared
// when a clearing waits for the save.
bool put_request(NewFileWriter& out, const ConfigImage& image, const SaveRequest& request,
                 std::vector<uint8_t>& piece, const std::vector<uint8_t>& kept) {
  auto plain = [&](size_t from, size_t to) {
    if (from >= to) return true;
    return request.copy ? out.copy(from, to - from) : out.write(image.data + from, to - from);
  };
  const size_t end = request.source + request.length;
  if (kept.empty()) return plain(request.source, end);
  // A clearing waits only behind removals of areas, whose layout keeps the
  // node table where it lies.
  const size_t table = image.node_table;
  const size_t table_end = table + static_cast<size_t>(node_count()) * node_record_size();
  const size_t first = std::clamp(table, request.source, end);
  const size_t last = std::clamp(table_end, request.source, end);
  return plain(request.source, first) && (first == last || write_cleared(out, image, first, last, piece, kept)) &&
         plain(last, end);
}

}  // namespace

std::vector<SaveRequest> save_requests(const ConfigImage& image, size_t length) {
  std::vector<SaveRequest> requests;
  // What of the image still holds the old file's bytes where they lay.
  const size_t lined_up = std::min(image.file_length, image.moved_from);
  for_each_stretch(image, length, [&](size_t source, size_t bytes) {
    const size_t end = source + bytes;
    for (size_t at = source; at < end;) {
      size_t next = std::min(end, (at / CHANGE_STRETCH + 1) * CHANGE_STRETCH);
      if (at < lined_up) next = std::min(next, lined_up);
      add_request(requests, at < lined_up && !stretch_changed(image, at / CHANGE_STRETCH), at, next - at);
      at = next;
    }
  });
  return requests;
}

int store_write(int fd, int& error) {
  ConfigImage& image = config_image();
  // The commands keep the header's counts within the image; should one not
  // have, nothing is written rather than bytes from outside it.
  const size_t length = configured_length(image);
  if (length < HEADER_SIZE || length > image.size || !layout_fits(image, length)) {
    error = platform::short_read_error();
    return -1;
  }
  const int from = loaded_config_fd();
  // Bytes the view no longer has would be read as a fault (or shared from
  // past the old file's end): the new file is not made at all.
  if (from >= 0 && cut_short(from)) {
    err_line("%s", cut_short_message());
    return STORE_WRITE_REPORTED;
  }
  std::vector<uint8_t> piece;
  std::vector<uint8_t> kept;
  if (!image.cleared_numbers.empty()) {
    try {
      piece.resize(CLEARED_PIECE);
      kept.resize(image.cleared_numbers.size());
      for (size_t i = 0; i < kept.size(); ++i) kept[i] = static_cast<uint8_t>(~image.cleared_numbers[i]);
    } catch (const std::bad_alloc&) {
      // Without the buffers the bits are cleared in the image.
      kept.clear();
      settle_clearing(image);
    }
  }
  NewFileWriter out(fd, from, image.file_length, length, &image.view);
  bool written = true;
  for (const SaveRequest& request : save_requests(image, length)) {
    written = put_request(out, image, request, piece, kept);
    if (!written) break;
  }
  if (written && out.finish()) return 0;
  error = out.error();
  if (from >= 0 && cut_short(from)) {
    err_line("%s", cut_short_message());
    return STORE_WRITE_REPORTED;
  }
  return -1;
}
