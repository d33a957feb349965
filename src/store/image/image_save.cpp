// The in-memory store's side of the save: the new file made from the image,
// sharing the blocks that did not change with the old file where the file
// system can, else written from the image.
#include "store/image/image_save.h"

#include "base/message.h"
#include "platform/platform.h"
#include "store/image/image_size.h"
#include "store/layout.h"
#include "store/store_backend.h"

#include <algorithm>

namespace {

// True when no byte of [start, end) changed since the load.
bool unchanged(const ConfigImage& image, size_t start, size_t end) {
  for (size_t stretch = start / CHANGE_STRETCH; stretch * CHANGE_STRETCH < end; ++stretch)
    if (stretch_changed(image, stretch)) return false;
  return true;
}

void add_span(std::vector<SaveSpan>& spans, size_t offset, size_t length, bool shared) {
  if (length == 0) return;
  if (!spans.empty() && spans.back().shared == shared) {
    spans.back().length += length;
    return;
  }
  spans.push_back({offset, length, shared});
}

// True when the old file is shorter than when it was loaded: another program
// cut it short, and the pages of the view past its new end are gone.
bool cut_short(int from) {
  const int64_t now = platform::file_length(from);
  return now >= 0 && static_cast<uint64_t>(now) < config_image().file_length;
}

// The image goes out in pieces of this size, so that a save holds only a
// piece of the unchanged file at a time, not all of it.
constexpr size_t WRITE_PIECE = size_t{1} << 20;

// Writes the image's bytes [offset, offset + length) to the same place of the
// new file, a piece at a time: at the file's position when `in_order` (the
// whole image into the empty file), else at the offset. The view's pages of a
// piece are brought in first, in one call (faulting them in one by one inside
// the write costs more than the copy itself), and the unchanged ones go again
// once it is written. Returns the bytes written, fewer with the system's error.
int64_t write_image(int fd, size_t offset, size_t length, bool in_order) {
  const ConfigImage& image = config_image();
  size_t done = 0;
  while (done < length) {
    const size_t at = offset + done;
    const size_t piece = std::min(WRITE_PIECE, length - done);
    platform::load_view_pages(image.view, at, piece);
    const int64_t written = in_order ? platform::write_fully(fd, image.data + at, piece)
                                     : platform::write_at(fd, at, image.data + at, piece);
    if (written != static_cast<int64_t>(piece)) return static_cast<int64_t>(done) + std::max<int64_t>(written, 0);
    if (image.view.bytes != nullptr) release_unchanged(image, at, at + piece);
    done += piece;
  }
  return static_cast<int64_t>(done);
}

// Writes the spans after `first`, which is shared already; a share that fails
// there (the old file changed) makes the rest go out from the image. Returns
// 0, or -1.
int write_rest(int from, int fd, const std::vector<SaveSpan>& spans, size_t first, size_t length) {
  for (size_t i = 0; i < spans.size(); ++i) {
    if (i == first) continue;
    const SaveSpan& span = spans[i];
    if (span.shared && platform::share_file_range(from, fd, span.offset, span.length) == 0) continue;
    const size_t end = span.shared ? length : span.offset + span.length;
    const size_t bytes = end - span.offset;
    if (write_image(fd, span.offset, bytes, false) != static_cast<int64_t>(bytes)) return -1;
    if (span.shared) break;
  }
  return 0;
}

}  // namespace

std::vector<SaveSpan> plan_save(const ConfigImage& image, size_t length, uint64_t block) {
  std::vector<SaveSpan> spans;
  const size_t lined_up = std::min({image.file_length, image.moved_from, length});
  // Changes are followed in stretches: a block that is a whole number of
  // them, or a part of one, can be judged from them.
  const bool usable = block != 0 && (block % CHANGE_STRETCH == 0 || CHANGE_STRETCH % block == 0);
  if (!usable) {
    add_span(spans, 0, length, false);
    return spans;
  }
  const size_t unit = std::max<size_t>(static_cast<size_t>(block), CHANGE_STRETCH);
  // The partial block at the end is the old file's last only when the new file
  // ends where the old one did.
  const bool same_end = lined_up == image.file_length && lined_up == length;
  for (size_t offset = 0; offset < lined_up; offset += unit) {
    const size_t end = std::min(offset + unit, lined_up);
    const bool whole = end == offset + unit || same_end;
    add_span(spans, offset, end - offset, whole && unchanged(image, offset, end));
  }
  add_span(spans, lined_up, length - lined_up, false);
  if (spans.size() == 1) spans.front().shared = false;
  return spans;
}

int store_write(int fd, int& error) {
  const ConfigImage& image = config_image();
  // The commands keep the header's counts within the image; should one not
  // have, nothing is written rather than bytes from outside it.
  const size_t length = configured_length(image);
  if (length < HEADER_SIZE || length > image.size) {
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
  const std::vector<SaveSpan> spans = plan_save(image, length, from >= 0 ? platform::share_block_size(from) : 0);
  const auto first = std::find_if(spans.begin(), spans.end(), [](const SaveSpan& span) { return span.shared; });
  int result = 0;
  // The first share is tried before anything is written: a file system that
  // cannot share gets the whole image written in order, as if nothing were
  // shared.
  if (first == spans.end() || platform::share_file_range(from, fd, first->offset, first->length) != 0) {
    if (write_image(fd, 0, length, true) != static_cast<int64_t>(length)) result = -1;
  } else {
    result = write_rest(from, fd, spans, static_cast<size_t>(first - spans.begin()), length);
  }
  if (result == 0) return 0;
  error = platform::last_error();
  if (from >= 0 && cut_short(from)) {
    err_line("%s", cut_short_message());
    return STORE_WRITE_REPORTED;
  }
  return -1;
}
