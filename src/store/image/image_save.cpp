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

void add_span(std::vector<SaveSpan>& spans, size_t offset, size_t source, size_t length, bool shared) {
  if (length == 0) return;
  if (!spans.empty() && spans.back().shared == shared && spans.back().source + spans.back().length == source) {
    spans.back().length += length;
    return;
  }
  spans.push_back({offset, length, shared, source});
}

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

// The spans of `length` bytes of the image at `source` that go to `offset` of
// the new file of `file_end` bytes, blocks of `unit` bytes shared where they can be.
void plan_stretch(std::vector<SaveSpan>& spans, const ConfigImage& image, size_t offset, size_t source,
                  size_t length, size_t unit, size_t file_end) {
  const size_t lined_up = std::min(image.file_length, image.moved_from);
  // Only the part whose source still lines up with the old file can be shared,
  // and only when the new file's blocks meet the old file's blocks.
  const size_t shareable = source < lined_up && source % unit == offset % unit ? std::min(length, lined_up - source) : 0;
  size_t done = shareable == 0 ? 0 : std::min((unit - offset % unit) % unit, shareable);
  add_span(spans, offset, source, done, false);
  while (done < shareable) {
    const size_t piece = std::min(unit, shareable - done);
    const size_t from = source + done;
    // A partial block is the old file's last; it is shared only as the new
    // file's last.
    const bool whole = piece == unit || (from + piece == image.file_length && offset + done + piece == file_end);
    add_span(spans, offset + done, from, piece, whole && unchanged(image, from, from + piece));
    done += piece;
  }
  add_span(spans, offset + done, source + done, length - done, false);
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

// The image goes out in pieces of this size, so that a save holds only a
// piece of the unchanged file at a time, not all of it.
constexpr size_t WRITE_PIECE = size_t{1} << 20;
// A piece this long or longer has its pages brought in by one call before it
// is written; a shorter one (a changed block or two) lets the write fault them.
constexpr size_t LOADED_PIECE = size_t{64} << 10;

// Writes the image's bytes [source, source + length) to `offset` of the new
// file, a piece at a time: at the file's position when `in_order` (the spans
// one after another into the empty file, the position being `offset`), else at
// the offset. The view's pages of a long piece are brought in first, in one
// call (faulting them in one by one inside the write costs more than the copy
// itself), and the unchanged ones go again once it is written. Returns false,
// with the system's error, when the bytes could not all be written.
bool write_image(int fd, WritebackPacer& writeback, size_t source, size_t offset, size_t length, bool in_order) {
  const ConfigImage& image = config_image();
  for (size_t done = 0; done < length;) {
    const size_t at = source + done;
    const size_t piece = std::min(WRITE_PIECE, length - done);
    if (piece >= LOADED_PIECE) platform::load_view_pages(image.view, at, piece);
    const int64_t written = in_order ? platform::write_fully(fd, image.data + at, piece)
                                     : platform::write_at(fd, offset + done, image.data + at, piece);
    if (written != static_cast<int64_t>(piece)) return false;
    writeback.written(offset + done, piece);
    if (image.view.bytes != nullptr) release_unchanged(image, at, at + piece);
    done += piece;
  }
  return true;
}

// Writes the spans from `next` on from the image, at their offsets; spans whose
// sources follow on go out together.
bool write_from_image(int fd, WritebackPacer& writeback, std::vector<SaveSpan>::const_iterator next,
                      std::vector<SaveSpan>::const_iterator end) {
  while (next != end) {
    const size_t source = next->source;
    const size_t offset = next->offset;
    size_t length = 0;
    for (; next != end && next->source == source + length; ++next) length += next->length;
    if (!write_image(fd, writeback, source, offset, length, false)) return false;
  }
  return true;
}

// Writes the new file of `length` bytes: the shared spans shared with the old
// file, the rest from the image. The first share is tried before anything is
// written: a file system that cannot share gets the layout's stretches written
// in order, as if nothing were shared. A share that fails later (the old file
// changed) makes the rest go out from the image. Returns false with the
// system's error.
bool write_spans(int from, int fd, const std::vector<SaveSpan>& spans, size_t length) {
  const ConfigImage& image = config_image();
  WritebackPacer writeback(fd);
  const auto first = std::find_if(spans.begin(), spans.end(), [](const SaveSpan& span) { return span.shared; });
  if (first == spans.end() ||
      platform::share_file_range_at(from, fd, first->source, first->offset, first->length) != 0) {
    bool written = true;
    size_t offset = 0;
    for_each_stretch(image, length, [&](size_t source, size_t bytes) {
      written = written && write_image(fd, writeback, source, offset, bytes, true);
      offset += bytes;
    });
    return written;
  }
  for (auto span = spans.begin(); span != spans.end(); ++span) {
    if (span == first) continue;
    if (!span->shared) {
      if (!write_image(fd, writeback, span->source, span->offset, span->length, false)) return false;
    } else if (platform::share_file_range_at(from, fd, span->source, span->offset, span->length) != 0) {
      return write_from_image(fd, writeback, span, spans.end());
    }
  }
  return true;
}

}  // namespace

std::vector<SaveSpan> plan_save(const ConfigImage& image, size_t length, uint64_t block) {
  std::vector<SaveSpan> spans;
  // Changes are followed in stretches: a block that is a whole number of
  // them, or a part of one, can be judged from them.
  const bool usable = block != 0 && (block % CHANGE_STRETCH == 0 || CHANGE_STRETCH % block == 0);
  const size_t unit = std::max<size_t>(static_cast<size_t>(block), CHANGE_STRETCH);
  size_t offset = 0;
  for_each_stretch(image, length, [&](size_t source, size_t bytes) {
    if (usable) {
      plan_stretch(spans, image, offset, source, bytes, unit, length);
    } else {
      add_span(spans, offset, source, bytes, false);
    }
    offset += bytes;
  });
  if (spans.size() == 1) spans.front().shared = false;
  return spans;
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
  const std::vector<SaveSpan> spans = plan_save(image, length, from >= 0 ? platform::share_block_size(from) : 0);
  if (write_spans(from, fd, spans, length)) return 0;
  error = platform::last_error();
  if (from >= 0 && cut_short(from)) {
    err_line("%s", cut_short_message());
    return STORE_WRITE_REPORTED;
  }
  return -1;
}
