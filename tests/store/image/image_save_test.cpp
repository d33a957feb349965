// What a save asks of the new file's writer from the image: the bytes that
// still hold the old file's (never changed, not moved) as copies of the old
// file, which the writer may share, and everything else written, judged by the
// changes the store noted.
#include "store/image/image_save.h"

#include "store/image/config_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Change {
  size_t offset;
  size_t length;
};

struct Case {
  const char* what;
  size_t file_length;                // the old file
  std::vector<ImageStretch> layout;  // empty: the image's first `length` bytes
  size_t length;                     // the new file
  std::vector<Change> changes;       // bytes written in place
  size_t moved_from;                 // NO_BLOCK: nothing added or removed
  std::vector<SaveRequest> expected;
};

constexpr bool COPY = true;
constexpr bool WRITE = false;

std::string text(const std::vector<SaveRequest>& requests) {
  std::string out;
  for (const SaveRequest& r : requests)
    out += (r.copy ? "copy " : "write ") + std::to_string(r.source) + "+" + std::to_string(r.length) + "\n";
  return out;
}

TEST(SaveRequests, CopyWhatStillHoldsTheOldBytesAndWriteTheRest) {
  const Case cases[] = {
      {"one record changed in the middle: its stretch is written", 40960, {}, 40960, {{8192 + 10, 100}}, NO_BLOCK,
       {{COPY, 0, 8192}, {WRITE, 8192, 4096}, {COPY, 12288, 28672}}},
      {"a record across a stretch boundary: both stretches", 40960, {}, 40960, {{8000, 300}}, NO_BLOCK,
       {{COPY, 0, 4096}, {WRITE, 4096, 8192}, {COPY, 12288, 28672}}},
      {"the header changed", 40000, {}, 40000, {{0, 4644}}, NO_BLOCK, {{WRITE, 0, 8192}, {COPY, 8192, 31808}}},
      {"a record appended", 40000, {}, 40190, {{0, 100}}, 40000,
       {{WRITE, 0, 4096}, {COPY, 4096, 35904}, {WRITE, 40000, 190}}},
      {"records moved down from a removal on", 40000, {}, 39810, {{0, 100}}, 20000,
       {{WRITE, 0, 4096}, {COPY, 4096, 15904}, {WRITE, 20000, 19810}}},
      {"every stretch changed", 12288, {}, 12288, {{0, 12288}}, NO_BLOCK, {{WRITE, 0, 12288}}},
      {"moved from the start", 12288, {}, 12478, {}, 0, {{WRITE, 0, 12478}}},
      {"a removal left as a layout: the stretch behind it is copied from where it lies", 40960,
       {{0, 8292}, {12388, 28572}}, 36864, {{0, 100}}, NO_BLOCK,
       {{WRITE, 0, 4096}, {COPY, 4096, 4196}, {COPY, 12388, 28572}}},
      {"a node record made behind the configuration goes before the areas", 40000,
       {{0, 20000}, {40000, 2143}, {20000, 20000}}, 42143, {{0, 100}}, 40000,
       {{WRITE, 0, 4096}, {COPY, 4096, 15904}, {WRITE, 40000, 2143}, {COPY, 20000, 20000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConfigImage image;
    image.file_length = c.file_length;
    image.changed_stretches.assign((c.file_length + CHANGE_STRETCH * 64 - 1) / (CHANGE_STRETCH * 64), 0);
    for (const Change& change : c.changes) mark_changed(image, change.offset, change.length);
    if (c.moved_from != NO_BLOCK) mark_moved(image, c.moved_from);
    image.layout = c.layout;
    EXPECT_EQ(text(save_requests(image, c.length)), text(c.expected));
  }
}

}  // namespace
