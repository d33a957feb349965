// The in-memory store's side of the save: the new file made from the image by
// the shared writer, the unchanged bytes as copies of the old file.
#include "store/image/image_save.h"

#include "base/message.h"
#include "platform/platform.h"
#include "store/image/image_size.h"
#include "store/layout.h"
#include "store/new_file.h"
#include "store/store_backend.h"

#include <algorithm>

namespace {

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
  const ConfigImage& image = config_image();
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
  NewFileWriter out(fd, from, image.file_length, length, &image.view);
  bool written = true;
  for (const SaveRequest& request : save_requests(image, length)) {
    written = request.copy ? out.copy(request.source, request.length)
                           : out.write(image.data + request.source, request.length);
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
