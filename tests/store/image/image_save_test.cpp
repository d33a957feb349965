// How a save lays out fastecho.new from the image: which blocks are shared
// with the old file and which are written, from the changes the store noted.
#include "store/image/image_save.h"

#include "store/image/config_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Rows describe an old file, the bytes noted as changed or moved in its image and a block size;
// plan_save turns these into spans, which are rendered as text and compared with the expected
// list. The first test judges blocks by the noted changes alone, while the second also gives the
// image a layout and compares where each span's bytes come from. The expected spans run in file
// order without gaps, so their lengths add up to the new file's length.
constexpr size_t KB4 = 4096;

struct Change {
  size_t offset;
  size_t length;
};

struct Case {
  const char* what;
  size_t file_length;           // the old file
  size_t length;                // the new one
  std::vector<Change> changes;  // bytes written in place
  size_t moved_from;            // NO_BLOCK: nothing added or removed
  // Block size handed to plan_save. Both 0 and 3000 give one written span for the whole file,
  // while 1024 still gives a written span of 4096 bytes around a change of one byte.
  uint64_t block;
  std::vector<SaveSpan> expected;
};

ConfigImage image_for(const Case& c) {
  ConfigImage image;
  image.file_length = c.file_length;
  // One element carries the marks of 64 stretches, and the division rounds up so that an
  // incomplete last group still has its element. The size is set before mark_changed is called on
  // the image.
  image.changed_stretches.assign((c.file_length + CHANGE_STRETCH * 64 - 1) / (CHANGE_STRETCH * 64), 0);
  for (const Change& change : c.changes) mark_changed(image, change.offset, change.length);
  // Position 0 is a real value here, meaning that everything moved, so a row without a move needs
  // NO_BLOCK; the image then keeps its own default.
  if (c.moved_from != NO_BLOCK) mark_moved(image, c.moved_from);
  return image;
}

// One line per span makes a single comparison cover the number, order, kind and extent of the
// spans. The source is left out because the rows of the first test give none.
std::string text(const std::vector<SaveSpan>& spans) {
  std::string out;
  for (const SaveSpan& span : spans)
    out += (span.shared ? "shared " : "written ") + std::to_string(span.offset) + "+" + std::to_string(span.length) + "\n";
  return out;
}

TEST(PlanSave, SharesTheBlocksThatStillHoldTheOldBytes) {
  const Case cases[] = {
      {"one record changed in the middle", 40960, 40960, {{8192 + 10, 100}}, NO_BLOCK, KB4,
       {{0, 8192, true}, {8192, KB4, false}, {12288, 28672, true}}},
      {"a record across a block boundary taints both blocks", 40960, 40960, {{8000, 300}}, NO_BLOCK, KB4,
       {{0, KB4, true}, {KB4, 2 * KB4, false}, {12288, 28672, true}}},
      {"the header changed; the partial last block is shared, both files end there", 40000, 40000, {{0, 4644}},
       NO_BLOCK, KB4, {{0, 2 * KB4, false}, {8192, 31808, true}}},
      {"a record appended: the old last partial block is written with it", 40000, 40190, {{0, 100}}, 40000, KB4,
       {{0, KB4, false}, {KB4, 32768, true}, {36864, 3326, false}}},
      {"a record removed: everything behind it moved", 40000, 39810, {{0, 100}}, 20000, KB4,
       {{0, KB4, false}, {KB4, 12288, true}, {16384, 23426, false}}},
      {"a coarser block of the file system", 200000, 200000, {{70000, 10}}, NO_BLOCK, 65536,
       {{0, 65536, true}, {65536, 65536, false}, {131072, 68928, true}}},
      {"a finer block is judged by the stretches", 40960, 40960, {{8192, 1}}, NO_BLOCK, 1024,
       {{0, 8192, true}, {8192, KB4, false}, {12288, 28672, true}}},
      {"no block size: all written", 40960, 40960, {{8192, 1}}, NO_BLOCK, 0, {{0, 40960, false}}},
      {"a block size that does not fit the stretches: all written", 40960, 40960, {{8192, 1}}, NO_BLOCK, 3000,
       {{0, 40960, false}}},
      {"every block changed: all written", 12288, 12288, {{0, 12288}}, NO_BLOCK, KB4, {{0, 12288, false}}},
      {"moved from the start: all written", 12288, 12478, {}, 0, KB4, {{0, 12478, false}}},
      {"nothing to write is still written, never one shared span", 12288, 12288, {}, NO_BLOCK, KB4,
       {{0, 12288, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The new length is passed beside the image because it can differ from file_length. With 190
    // bytes appended to 40000, the old last block starts at 36864, so 40190 - 36864 = 3326 bytes
    // are written.
    EXPECT_EQ(text(plan_save(image_for(c), c.length, c.block)), text(c.expected));
  }
}

// With a layout the new file is made of the image's stretches: a block is shared
// only where a stretch's source lies a whole number of blocks from where it goes.
TEST(PlanSave, SharesBlocksOfStretchesThatStillMeetTheOldBlocks) {
  struct LayoutCase {
    const char* what;
    size_t file_length;
    std::vector<ImageStretch> layout;
    size_t moved_from;
    std::vector<SaveSpan> expected;
  };
  const LayoutCase cases[] = {
      {"a block's worth removed: the stretch behind it is shared from further on",
       40960,
       {{0, 8292}, {12388, 28572}},
       NO_BLOCK,
       {{0, KB4, false, 0},
        {KB4, KB4, true, KB4},
        {8192, 100, false, 8192},
        {8292, 3996, false, 12388},
        {12288, 24576, true, 16384}}},
      {"a node record added before the areas: nothing behind it meets the old blocks",
       40000,
       {{0, 20000}, {40000, 2143}, {20000, 20000}},
       40000,
       {{0, KB4, false, 0},
        {KB4, 12288, true, KB4},
        {16384, 3616, false, 16384},
        {20000, 2143, false, 40000},
        {22143, 20000, false, 20000}}},
      {"records removed from the old file's last block: the end is written",
       40000,
       {{0, 39000}, {39190, 810}},
       NO_BLOCK,
       {{0, KB4, false, 0}, {KB4, 32768, true, KB4}, {36864, 2136, false, 36864}, {39000, 810, false, 39190}}},
  };
  auto listed = [](const std::vector<SaveSpan>& spans) {
    std::string out;
    for (const SaveSpan& span : spans)
      out += (span.shared ? "shared " : "written ") + std::to_string(span.offset) + "+" +
             std::to_string(span.length) + " from " + std::to_string(span.source) + "\n";
    return out;
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    ConfigImage image;
    image.file_length = c.file_length;
    image.changed_stretches.assign((c.file_length + CHANGE_STRETCH * 64 - 1) / (CHANGE_STRETCH * 64), 0);
    // Marking the header makes the first block a written one in these rows, although its source
    // equals its offset.
    mark_changed(image, 0, 100);
    if (c.moved_from != NO_BLOCK) mark_moved(image, c.moved_from);
    // The shift between source and destination decides the sharing. In the first row the second
    // stretch goes from 12388 to 8292, a shift of 4096, so sharing resumes at the next block
    // boundary, 12288, with source 16384. In the last row the shift is 190 and the end is written.
    image.layout = c.layout;
    size_t length = 0;
    // The new file is as long as its stretches together, for example 39000 + 810 = 39810.
    for (const ImageStretch& stretch : c.layout) length += stretch.length;
    EXPECT_EQ(listed(plan_save(image, length, KB4)), listed(c.expected));
  }
}

}  // namespace
