#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The in-memory configuration: the whole of fastecho.cfg as one image. The
// image is a private view of the file where the host can map it (the pages
// come from the page cache as they are touched; nothing is copied until a
// command changes them), else the file read into a buffer.
// Positions are offsets into the image, so they stay valid when it moves. The
// configuration is the first
//   HEADER_SIZE + extension_size + node_count * node_record_size + area_count * 190
// bytes of `data` whenever a table is read; between an edit that adds or
// removes records and that read it may be a layout of stretches (see
// `layout`). Removing records leaves `size` as it was.
//
// What the image keeps beyond the bytes, each for a figure of the benchmark
// (bench/README.md; the large file unless said):
// - The view, with room for one record behind it: a fault per page touched,
//   against a copy of the whole file; list areas * takes 0.8x of reading the
//   file, and addnode and addarea grow the image without copying it.
// - The changed stretches (a bit per 4 KiB, set by every change): what the
//   save may copy from the old file, sharing its blocks on XFS and btrfs
//   (subscribe there writes 8 kB and takes 0.56x of the durable copy).
// - The layout: a pending list of stretches and a test on every read, against
//   moving (and copying the pages of) every byte behind an added or removed
//   record; rmnode and addnode stay below the durable copy (0.96x, 0.86x).
// - The read spans: a note on every record read and a release each MiB of a
//   walk, against holding the whole file; check node all at the format's
//   maximum peaks at 3.9 MiB, an edit there at 11 MiB.
// - The waiting clearing (`cleared_numbers`): a test on every node read,
//   against copying every page of the node table; rmarea '*' takes 1.0x of
//   the durable copy instead of 1.7x.

constexpr size_t NO_BLOCK = static_cast<size_t>(-1);

// A report on a file of this many bytes or more lets go of the pages of its
// view behind its walks; below it, and in an edit, the run may hold them all.
constexpr size_t RELEASED_FILE = size_t{16} << 20;

// The image is followed in changes by stretches of this many bytes: a stretch
// that was never written still holds the file's bytes, and a save on a file
// system that shares blocks between files takes it over from the old file.
constexpr size_t CHANGE_STRETCH = 4096;

// A stretch of the image: `length` bytes from `source`.
struct ImageStretch {
  size_t source = 0;
  size_t length = 0;
  bool operator==(const ImageStretch&) const = default;
};

// The stretch of a table that a report has read since it last let pages go.
struct ReadSpan {
  size_t low = NO_BLOCK;
  size_t high = 0;
  size_t last = 0;     // the end of the last read
  size_t touched = 0;  // about how many bytes the reads since then brought in
  // The start of the span let go of last time: the page that held the record
  // read then straddles the two spans, and goes with the next.
  size_t previous_low = NO_BLOCK;
};

struct ConfigImage {
  uint8_t* data = nullptr;  // the image: the view's bytes, or buffer's
  size_t size = 0;          // bytes of the image in use; never more than capacity
  size_t capacity = 0;      // bytes it may grow to in place
  platform::FileView view;  // the mapping, when the image is one
  std::vector<uint8_t> buffer;  // the image, when it was read (or had to grow past the view)
  bool report = false;      // opened for a report, nothing changed yet: pages may be dropped
  ReadSpan node_reads;
  ReadSpan area_reads;

  size_t aka_table = NO_BLOCK;  // data of the last AKA block; present after a successful open
  size_t aka_bytes = 0;         // its data size
  size_t packer_table = NO_BLOCK;
  size_t packer_bytes = 0;
  size_t group_defaults = NO_BLOCK;
  size_t group_defaults_bytes = 0;
  size_t node_table = 0;        // HEADER_SIZE + extension_size
  size_t area_table = 0;        // node_table + node_count * node_record_size
  bool changed = false;         // a record was taken for change, added or removed

  // What of the image still lines up with the file as it was loaded: its
  // first file_length bytes, but from `moved_from` on (records added or removed
  // before the end) nothing, and no stretch whose bit is set in `changed_stretches`.
  size_t file_length = 0;
  size_t moved_from = NO_BLOCK;
  std::vector<uint64_t> changed_stretches;

  // Records added or removed before the configuration's end are not moved into
  // place at once: moving them would copy (and, in a view, take a private page
  // for) every byte behind the first of them. The new configuration is kept as
  // the stretches of the image that make it up, in the file's order, and the
  // save writes it from them. Empty: the configuration is the image's first
  // configured_length bytes. The header's counts and the table positions above
  // are the new configuration's already; the first call that reads the blocks
  // or tables moves the bytes (settle_layout).
  std::vector<ImageStretch> layout;

  // Area bits that every node record loses at the save (empty: none): a
  // clearing of most numbers waits, so that a view's node table is not copied
  // page by page for it. The first read of a node record clears them in place.
  std::vector<uint8_t> cleared_numbers;
};

// The one image of this run.
ConfigImage& config_image();

// Notes that the image's bytes [offset, offset + length) were (or are about to
// be) written in place.
void mark_changed(ConfigImage& image, size_t offset, size_t length);
// Notes that from `offset` on the image no longer lines up with the file:
// records were added, removed or moved there.
void mark_moved(ConfigImage& image, size_t offset);
// True when a byte of stretch number `stretch` was written since the load.
bool stretch_changed(const ConfigImage& image, size_t stretch);
// Moves the bytes of a pending layout into place, so that the image's first
// configured_length bytes are the configuration again; nothing when there is
// none. Records removed close up; a node record added behind the configuration
// goes before the area table.
void settle_layout(ConfigImage& image);
// Clears the bits of cleared_numbers in every node record in place; nothing
// when none wait.
void settle_clearing(ConfigImage& image);
// Lets go of the view's pages in [offset, end) that still hold the old file's
// bytes unchanged: they are read back from the page cache when touched again.
void release_unchanged(const ConfigImage& image, size_t offset, size_t end);
// Makes room for `extra` more bytes behind the configuration's `length`:
// in place when the view has room, else by moving the image into a buffer.
// False when memory ran out (nothing changed then).
bool reserve_image(ConfigImage& image, size_t length, size_t extra);

