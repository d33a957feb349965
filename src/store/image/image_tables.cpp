// The in-memory store's blocks and record tables, and the calls that change
// them in the image.
#include "store/config_store.h"

#include "addr/address.h"
#include "base/bytes.h"
#include "store/area_layout.h"
#include "store/image/config_image.h"
#include "store/image/image_size.h"
#include "store/layout.h"
#include "store/store_backend.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The counts are 16-bit fields: a table at this size cannot take one more.
constexpr uint32_t MAX_RECORDS = 0xFFFF;

uint8_t* header_for_change() {
  ConfigImage& image = config_image();
  mark_changed(image, 0, HEADER_SIZE);
  return image.data;
}

// What a removal takes out of the image: `cut_bytes` bytes at `cut_at` (the
// records of removed uplinks at the end of the forward-AreaFix block; none when
// 0), then the doomed records of one table of `count` records of
// `record_size` bytes at `table`. The configuration ended at `end` before.
struct Removal {
  size_t cut_at = 0;
  size_t cut_bytes = 0;
  size_t table = 0;
  size_t record_size = 0;
  uint32_t count = 0;
  const std::vector<bool>* doomed = nullptr;
  size_t end = 0;
};

// Calls keep(source, length) for each stretch of the image that the
// configuration keeps after `removal`, in order; neighbouring records that go
// leave one gap.
template <typename Keep>
void for_each_kept(const Removal& removal, Keep&& keep) {
  size_t at = 0;
  auto gap = [&](size_t start, size_t bytes) {
    if (start > at) keep(at, start - at);
    at = start + bytes;
  };
  if (removal.cut_bytes != 0) gap(removal.cut_at, removal.cut_bytes);
  const std::vector<bool>& doomed = *removal.doomed;
  const uint32_t marked = static_cast<uint32_t>(std::min<size_t>(doomed.size(), removal.count));
  for (uint32_t i = 0; i < marked; ++i)
    if (doomed[i]) gap(removal.table + static_cast<size_t>(i) * removal.record_size, removal.record_size);
  if (removal.end > at) keep(at, removal.end - at);
}

// Closes up the image stretch by stretch: each kept stretch moves down to
// where the ones before it end (never up, so the order of the moves is safe),
// once. From the first stretch that moves on nothing lines up with the file.
struct Compactor {
  ConfigImage& image;
  size_t to = 0;
  void operator()(size_t source, size_t length) {
    if (to != source) {
      mark_moved(image, to);
      std::memmove(image.data + to, image.data + source, length);
    }
    to += length;
  }
};

// A removal with this many kept stretches, or fewer, waits as a layout: each
// stretch costs the save a write of its own, so a removal that leaves many
// small ones (every second record of a table) is cheaper moved at once.
size_t pending_stretch_limit(size_t length) { return 16 + length / (size_t{64} << 10); }

// Takes `removal` out of the image: as a pending layout where it leaves few
// stretches (and the list fits in memory), else by moving the records now.
void apply_removal(ConfigImage& image, const Removal& removal) {
  size_t stretches = 0;
  for_each_kept(removal, [&](size_t, size_t) { ++stretches; });
  if (stretches <= pending_stretch_limit(removal.end)) {
    try {
      std::vector<ImageStretch> layout;
      layout.reserve(stretches);
      for_each_kept(removal, [&](size_t source, size_t length) { layout.push_back({source, length}); });
      image.layout.swap(layout);
      return;
    } catch (const std::bad_alloc&) {
      // The records are moved now instead.
    }
  }
  for_each_kept(removal, Compactor{image});
}

// The last block of `type` in the extension area, as a position in the image
// (the block's head) or NO_BLOCK. The load checked that every block lies inside
// the area; the walk checks again, so a later change to the image cannot send
// it outside.
size_t find_last_block(const ConfigImage& image, uint16_t type) {
  if (image.size < HEADER_SIZE) return NO_BLOCK;
  const uint8_t* data = image.data;
  const size_t extension_size = get_u32(data + HDR_EXTENSION_SIZE);
  size_t found = NO_BLOCK;
  size_t offset = 0;
  while (offset < extension_size && extension_size - offset >= BLOCK_HEAD_SIZE) {
    const size_t head = HEADER_SIZE + offset;
    const size_t size = get_u32(data + head + 2);
    if (size > extension_size - offset - BLOCK_HEAD_SIZE) break;
    if (get_u16(data + head) == type) found = head;
    offset += BLOCK_HEAD_SIZE + size;
  }
  return found;
}

// The image's configuration, ready to be read where the tables and blocks say:
// a pending layout is settled first. Every record a command reads passes here.
inline ConfigImage& settled_image() {
  ConfigImage& image = config_image();
  if (!image.layout.empty()) settle_layout(image);
  return image;
}

BlockBytes block_at(size_t position, size_t size) {
  if (position == NO_BLOCK) return {};
  return {settled_image().data + position, size};
}

// Edits the forward-AreaFix block for the removal of `removed`: the records of
// removed uplinks close up inside the block, which gets shorter by as many
// bytes, and the positions of the blocks behind it follow (the header's
// extension_size too). Returns the number of bytes cut, and in `cut_at` where
// they lie in the image: they are the last of the block as it was, and the
// caller's removal takes them out together with the node records.
size_t cut_forward_records(ConfigImage& image, const RemovedPositions& removed, NodeRemoval& result, size_t& cut_at) {
  const size_t head = find_last_block(image, BLOCK_FORWARD_AREAFIX);
  if (head == NO_BLOCK) return 0;  // a count without a block leaves nothing to edit
  uint8_t* data = image.data;
  const size_t block = head + BLOCK_HEAD_SIZE;
  const size_t size = get_u32(data + head + 2);
  const unsigned count = get_u8(data + HDR_FORWARD_COUNT);
  result.forward_fault = check_forward_block(data + block, size, count, node_count());
  if (result.forward_fault.damaged()) return 0;

  const size_t first_cut = result.cut_forwards.size();
  mark_changed(image, head, BLOCK_HEAD_SIZE + size);
  const unsigned cut = edit_forward_block(data + block, size, count, removed, result.cut_forwards);
  // The uplinks are still in the table: their addresses name them for the sysop.
  for (size_t i = first_cut; i < result.cut_forwards.size(); ++i) {
    CutForward& gone = result.cut_forwards[i];
    gone.uplink_address = read_address(node_record(gone.uplink));
  }
  if (cut == 0) return 0;
  const size_t cut_bytes = static_cast<size_t>(cut) * FORWARD_RECORD_SIZE;
  cut_at = block + size - cut_bytes;
  mark_changed(image, 0, HEADER_SIZE);
  put_u32(data + head + 2, static_cast<uint32_t>(size - cut_bytes));
  put_u8(data + HDR_FORWARD_COUNT, static_cast<uint8_t>(count - cut));
  put_u32(data + HDR_EXTENSION_SIZE, static_cast<uint32_t>(get_u32(data + HDR_EXTENSION_SIZE) - cut_bytes));
  for (size_t* position : {&image.aka_table, &image.packer_table, &image.group_defaults})
    if (*position != NO_BLOCK && *position > head) *position -= cut_bytes;
  return cut_bytes;
}

}  // namespace

BlockBytes aka_block() { return block_at(config_image().aka_table, config_image().aka_bytes); }
BlockBytes packer_block() { return block_at(config_image().packer_table, config_image().packer_bytes); }
BlockBytes group_defaults_block() {
  return block_at(config_image().group_defaults, config_image().group_defaults_bytes);
}
BlockBytes forward_areafix_block() {
  const ConfigImage& image = settled_image();
  const size_t head = find_last_block(image, BLOCK_FORWARD_AREAFIX);
  if (head == NO_BLOCK) return {};
  return block_at(head + BLOCK_HEAD_SIZE, get_u32(image.data + head + 2));
}

namespace {

// A command walks the tables of a large file from one end to the other.
// Behind the walk the pages it is done with are let go (they are read back from
// the page cache should they be touched again), so that the run holds a window
// of each table rather than the whole file: in a report all of them, in an edit
// those it did not change. A report on a file below RELEASED_FILE keeps it
// whole: it may read one table at random while it walks the other, and letting
// go would only cost faults.
//
// The pages a walk may hold before it lets go of them: reads are counted by the
// distance from the read before, and a jump by no more than the stretch that
// touching one page maps in.
constexpr size_t READ_WINDOW = size_t{1} << 20;
constexpr size_t JUMP_CHARGE = size_t{64} << 10;

bool releases_pages(const ConfigImage& image) {
  return image.view.bytes != nullptr && (!image.report || image.file_length >= RELEASED_FILE);
}

void let_go(const ConfigImage& image, size_t offset, size_t length) {
  if (image.report) {
    platform::release_view_pages(image.view, offset, length);
  } else {
    release_unchanged(image, offset, offset + length);
  }
}

// Notes a read of `size` bytes at `offset` of a table; once the reads since the
// last release have touched about a window's worth, everything they spanned
// but the record just read is let go. The readers call it only where the run
// lets pages go (releases_pages): a run that holds the whole file, as a
// report on a small file does, has nothing to note.
void note_read(ConfigImage& image, ReadSpan& span, size_t offset, size_t size) {
  const size_t end = offset + size;
  if (span.low == NO_BLOCK) {
    span = {offset, end, end, 0, NO_BLOCK};
    return;
  }
  const size_t distance = offset >= span.last ? offset - span.last : span.last - offset;
  span.touched += std::min(distance, JUMP_CHARGE) + size;
  span.low = std::min(span.low, offset);
  span.high = std::max(span.high, end);
  span.last = end;
  if (span.touched <= READ_WINDOW) return;
  // Only whole pages are let go: the one that holds the start of this read
  // stays, and goes with the next span.
  const size_t from = std::min(span.low, span.previous_low);
  let_go(image, from, offset - from);
  let_go(image, end, span.high - end);
  span = {offset, end, end, 0, span.low};
}

size_t node_offset(uint32_t index) {
  return config_image().node_table + static_cast<size_t>(index) * node_record_size();
}

size_t area_offset(uint32_t index) { return config_image().area_table + static_cast<size_t>(index) * AREA_RECORD_SIZE; }

uint8_t* node_bytes(uint32_t index) { return config_image().data + node_offset(index); }

uint8_t* area_bytes(uint32_t index) { return config_image().data + area_offset(index); }

// The numbers to clear, a machine word at a time, with where each word lies
// in the area bits: only the words that hold a number are touched in each node.
// A node record may begin at any byte, so the words are copied in and out;
// and-ing the complement works the same in either byte order.
struct Word {
  size_t at;
  size_t size;  // 8, or fewer for the last bytes of the area bits
  uint64_t mask;
};

std::vector<Word> words_of(const uint8_t* numbers, size_t bit_bytes) {
  std::vector<Word> words;
  for (size_t at = 0; at < bit_bytes; at += 8) {
    const size_t size = std::min<size_t>(8, bit_bytes - at);
    uint64_t mask = 0;
    std::memcpy(&mask, numbers + at, size);
    if (mask != 0) words.push_back({at, size, mask});
  }
  return words;
}

uint64_t word_at(const uint8_t* bits, const Word& word) {
  uint64_t value = 0;
  if (word.size == 8)
    std::memcpy(&value, bits + word.at, 8);
  else
    std::memcpy(&value, bits + word.at, word.size);
  return value;
}

size_t bits_of(const ConfigImage& image, uint32_t node) {
  return image.node_table + static_cast<size_t>(node) * node_record_size() + NODE_FIXED_SIZE;
}

// True when a node record has one of the words' bits set.
bool any_set(const ConfigImage& image, const std::vector<Word>& words) {
  const uint32_t nodes = node_count();
  for (uint32_t n = 0; n < nodes; ++n)
    for (const Word& word : words)
      if ((word_at(image.data + bits_of(image, n), word) & word.mask) != 0) return true;
  return false;
}

// Clears the words' bits in every node record, in one pass over the node
// table. True when one was set.
bool clear_in_place(ConfigImage& image, const std::vector<Word>& words, size_t bit_bytes) {
  const uint32_t nodes = node_count();
  bool changed = false;
  for (uint32_t n = 0; n < nodes; ++n) {
    const size_t bits_offset = bits_of(image, n);
    if (releases_pages(image)) note_read(image, image.node_reads, bits_offset, bit_bytes);
    uint8_t* bits = image.data + bits_offset;
    // The node's changed words, from the first to the last, are noted once,
    // before the next read may let pages go.
    size_t low = bit_bytes;
    size_t high = 0;
    for (const Word& word : words) {
      uint64_t value = word_at(bits, word);
      if ((value & word.mask) == 0) continue;
      value &= ~word.mask;
      low = std::min(low, word.at);
      high = word.at + word.size;
      if (word.size == 8)
        std::memcpy(bits + word.at, &value, 8);
      else
        std::memcpy(bits + word.at, &value, word.size);
    }
    if (low == bit_bytes) continue;
    mark_changed(image, bits_offset + low, high - low);
    changed = true;
  }
  return changed;
}

// The image, ready for its node records to be read or changed: a clearing
// left for the save is made in place first.
inline ConfigImage& node_image() {
  ConfigImage& image = settled_image();
  if (!image.cleared_numbers.empty()) settle_clearing(image);
  return image;
}

}  // namespace

void mark_changed(ConfigImage& image, size_t offset, size_t length) {
  // A report's view (a dry run of an edit) lets no more pages go: they would
  // take the changes with them.
  image.report = false;
  const size_t limit = std::min(image.file_length, image.moved_from);
  if (length == 0 || offset >= limit) return;
  const size_t last = (std::min(offset + length, limit) - 1) / CHANGE_STRETCH;
  for (size_t stretch = offset / CHANGE_STRETCH; stretch <= last; ++stretch)
    image.changed_stretches[stretch / 64] |= uint64_t{1} << (stretch % 64);
}

void settle_clearing(ConfigImage& image) {
  if (image.cleared_numbers.empty()) return;
  std::vector<uint8_t> numbers;
  numbers.swap(image.cleared_numbers);
  clear_in_place(image, words_of(numbers.data(), numbers.size()), numbers.size());
}

void mark_moved(ConfigImage& image, size_t offset) {
  image.report = false;
  image.moved_from = std::min(image.moved_from, offset);
}

void settle_layout(ConfigImage& image) {
  if (image.layout.empty()) return;
  std::vector<ImageStretch> layout;
  layout.swap(image.layout);
  const bool ascending = std::adjacent_find(layout.begin(), layout.end(), [](const ImageStretch& a, const ImageStretch& b) {
                           return b.source < a.source + a.length;
                         }) == layout.end();
  if (ascending) {
    Compactor close_up{image};
    for (const ImageStretch& stretch : layout) close_up(stretch.source, stretch.length);
    return;
  }
  // The only layout out of order: a node record made behind the configuration
  // (the second stretch), which goes before the area table (the third).
  const ImageStretch& fresh = layout[1];
  const ImageStretch& areas = layout[2];
  mark_moved(image, areas.source);
  std::rotate(image.data + areas.source, image.data + fresh.source, image.data + fresh.source + fresh.length);
}

bool stretch_changed(const ConfigImage& image, size_t stretch) {
  const size_t word = stretch / 64;
  return word < image.changed_stretches.size() && (image.changed_stretches[word] >> (stretch % 64) & 1) != 0;
}

// Unchanged runs shorter than this between two changed stretches are kept:
// a call to let go of a few pages costs more than the pages, and a batch of
// edits spread over the table makes thousands of such runs (benchmark row
// "large, batch of 1000 lines": 8500 calls, 3500 faults).
constexpr size_t SHORTEST_RELEASE = size_t{64} << 10;

void release_unchanged(const ConfigImage& image, size_t offset, size_t end) {
  end = std::min({end, image.file_length, image.moved_from});
  size_t run = offset;
  for (size_t at = offset; at < end;) {
    const size_t stretch_end = std::min((at / CHANGE_STRETCH + 1) * CHANGE_STRETCH, end);
    if (stretch_changed(image, at / CHANGE_STRETCH)) {
      if (at >= run + SHORTEST_RELEASE) platform::release_view_pages(image.view, run, at - run);
      run = stretch_end;
    }
    at = stretch_end;
  }
  if (end > run) platform::release_view_pages(image.view, run, end - run);
}

bool reserve_image(ConfigImage& image, size_t length, size_t extra) {
  const size_t needed = length + extra;
  if (needed <= image.capacity) {
    image.size = std::max(image.size, needed);
    return true;
  }
  // Only a second record in one run gets here: the view (or the buffer) had
  // room for one.
  try {
    if (image.view.bytes != nullptr) {
      std::vector<uint8_t> copy(needed);
      std::memcpy(copy.data(), image.data, image.size);
      image.buffer.swap(copy);
      platform::unmap_file(image.view);
    } else {
      image.buffer.resize(needed);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  image.data = image.buffer.data();
  image.size = image.capacity = needed;
  return true;
}

// The in-memory store hands out the records where they lie in the image.
const uint8_t* node_record(uint32_t index) {
  ConfigImage& image = node_image();
  if (index >= node_count()) return nullptr;
  if (releases_pages(image)) note_read(image, image.node_reads, node_offset(index), node_record_size());
  return node_bytes(index);
}

const uint8_t* area_record(uint32_t index) {
  ConfigImage& image = settled_image();
  if (index >= area_count()) return nullptr;
  if (releases_pages(image)) note_read(image, image.area_reads, area_offset(index), AREA_RECORD_SIZE);
  return area_bytes(index);
}

std::vector<uint16_t> area_numbers() {
  ConfigImage& image = settled_image();
  const uint32_t areas = area_count();
  std::vector<uint16_t> numbers(areas);
  // The numbers are read where they lie, a record apart, without a call per
  // record. The walk is noted a stretch at a time, as one of records would be.
  constexpr uint32_t NOTED = 4096;
  const uint8_t* first = area_bytes(0);
  for (uint32_t i = 0; i < areas; ++i) {
    if (i % NOTED == 0 && releases_pages(image))
      note_read(image, image.area_reads, area_offset(i), size_t{std::min(NOTED, areas - i)} * AREA_RECORD_SIZE);
    numbers[i] = get_u16(first + size_t{i} * AREA_RECORD_SIZE + AREA_NUMBER);
  }
  return numbers;
}

uint8_t* change_node(uint32_t index) {
  ConfigImage& image = node_image();
  if (index >= node_count()) return nullptr;
  mark_changed(image, node_offset(index), node_record_size());
  image.changed = true;
  return node_bytes(index);
}

uint8_t* change_area(uint32_t index) {
  ConfigImage& image = settled_image();
  if (index >= area_count()) return nullptr;
  mark_changed(image, area_offset(index), AREA_RECORD_SIZE);
  image.changed = true;
  return area_bytes(index);
}

bool config_changed() { return config_image().changed; }

// A report on a file large enough that its tables are let go of behind the
// walk keeps its lists to a few megabytes too, and makes more passes instead.
constexpr size_t REPORT_GATHERING = size_t{2} << 20;

size_t gathering_budget_bytes() {
  const ConfigImage& image = config_image();
  const size_t spared = static_cast<size_t>(node_count()) * area_bit_bytes() / 2;
  return image.report && releases_pages(image) ? std::min(spared, REPORT_GATHERING) : spared;
}

uint8_t* append_node() {
  tables_changed();
  ConfigImage& image = node_image();
  const uint16_t count = node_count();
  if (image.size < HEADER_SIZE || count >= MAX_RECORDS) return nullptr;
  const size_t record_size = node_record_size();
  const size_t length = configured_length(image);
  // A buffer left longer by removed records is used as it is.
  if (!reserve_image(image, length, record_size)) return nullptr;
  uint8_t* data = image.data;
  const size_t record = image.area_table;
  // The new record is made in the room behind the configuration and goes
  // before the area table in the new file; the area table stays where it lies
  // until something reads it. From the record on nothing lines up with the
  // old file.
  uint8_t* fresh = data + length;
  std::memset(fresh, 0, record_size);
  if (record < length) {
    try {
      image.layout = {{0, record}, {length, record_size}, {record, length - record}};
    } catch (const std::bad_alloc&) {
      mark_moved(image, record);
      std::memmove(data + record + record_size, data + record, length - record);
      std::memset(data + record, 0, record_size);
      fresh = data + record;
    }
  }
  mark_moved(image, length);
  put_u16(header_for_change() + HDR_NODE_COUNT, static_cast<uint16_t>(count + 1));
  image.area_table += record_size;
  image.changed = true;
  return fresh;
}

uint8_t* append_area() {
  tables_changed();
  ConfigImage& image = settled_image();
  const uint16_t count = area_count();
  if (image.size < HEADER_SIZE || count >= MAX_RECORDS) return nullptr;
  const size_t length = configured_length(image);
  if (!reserve_image(image, length, AREA_RECORD_SIZE)) return nullptr;
  uint8_t* record = image.data + length;
  mark_moved(image, length);
  std::memset(record, 0, AREA_RECORD_SIZE);
  put_u16(header_for_change() + HDR_AREA_COUNT, static_cast<uint16_t>(count + 1));
  image.changed = true;
  return record;
}

NodeRemoval remove_nodes(const std::vector<bool>& doomed) {
  tables_changed();
  NodeRemoval result;
  ConfigImage& image = node_image();
  if (image.size < HEADER_SIZE) return result;
  const uint16_t count = node_count();
  std::vector<bool> marks(doomed.begin(), doomed.begin() + std::min<std::ptrdiff_t>(std::ssize(doomed), count));
  const RemovedPositions removed = RemovedPositions::from_marks(marks);
  if (removed.empty()) return result;

  // The references first, while the table still holds the nodes they name.
  if (image.group_defaults != NO_BLOCK) {
    const unsigned entries = group_default_count();
    const unsigned entry_size = group_default_size();
    result.group_fault = check_group_defaults(image.group_defaults_bytes, entries, entry_size);
    if (!result.group_fault.damaged()) {
      mark_changed(image, image.group_defaults, image.group_defaults_bytes);
      edit_group_defaults(image.data + image.group_defaults, entries, entry_size, removed);
    }
  }
  Removal removal;
  removal.cut_bytes = cut_forward_records(image, removed, result, removal.cut_at);
  const size_t record_size = node_record_size();
  removal.table = image.node_table;
  removal.record_size = record_size;
  removal.count = count;
  removal.doomed = &marks;
  removal.end = image.area_table + static_cast<size_t>(area_count()) * AREA_RECORD_SIZE;
  apply_removal(image, removal);
  // The area table follows the node table wherever it now ends.
  image.node_table -= removal.cut_bytes;
  image.area_table = image.node_table + static_cast<size_t>(count - removed.size()) * record_size;
  put_u16(header_for_change() + HDR_NODE_COUNT, static_cast<uint16_t>(count - removed.size()));
  image.changed = true;
  return result;
}

void remove_areas(const std::vector<bool>& doomed) {
  tables_changed();
  ConfigImage& image = settled_image();
  if (image.size < HEADER_SIZE) return;
  const uint16_t count = area_count();
  const uint32_t marked = static_cast<uint32_t>(std::min<size_t>(doomed.size(), count));
  uint32_t removed = 0;
  for (uint32_t i = 0; i < marked; ++i)
    if (doomed[i]) ++removed;
  if (removed == 0) return;
  Removal removal;
  removal.table = image.area_table;
  removal.record_size = AREA_RECORD_SIZE;
  removal.count = count;
  removal.doomed = &doomed;
  removal.end = image.area_table + static_cast<size_t>(count) * AREA_RECORD_SIZE;
  apply_removal(image, removal);
  put_u16(header_for_change() + HDR_AREA_COUNT, static_cast<uint16_t>(count - removed));
  image.changed = true;
}

void clear_subscriptions(const std::vector<uint8_t>& numbers) {
  const size_t bit_bytes = std::min(numbers.size(), area_bit_bytes());
  const std::vector<Word> words = words_of(numbers.data(), bit_bytes);
  ConfigImage& image = settled_image();
  if (words.empty()) return;
  // Clearing most of the numbers (rmarea '*') changes nearly every node
  // record: in a view, every page of the node table would be copied for it (a
  // third of the command's time). The clearing waits for the save instead,
  // which writes the node table through a buffer with the bits cleared, or for
  // the first read of a node record, which clears them in place after all.
  // Costs a test on each node read; buys rmarea '*' on the large file.
  if (image.view.bytes != nullptr && words.size() * 16 >= bit_bytes &&
      (!image.cleared_numbers.empty() || any_set(image, words))) {
    try {
      image.cleared_numbers.resize(std::max(image.cleared_numbers.size(), bit_bytes));
      for (size_t i = 0; i < bit_bytes; ++i) image.cleared_numbers[i] |= numbers[i];
      image.changed = true;
      return;
    } catch (const std::bad_alloc&) {
      // Cleared in place instead.
    }
  }
  if (clear_in_place(node_image(), words, bit_bytes)) image.changed = true;
}

void edit_areas(const std::vector<bool>& selected, const std::function<void(uint8_t* record)>& edit) {
  ConfigImage& image = settled_image();
  const uint32_t areas = static_cast<uint32_t>(std::min<size_t>(area_count(), selected.size()));
  for (uint32_t i = 0; i < areas; ++i) {
    if (!selected[i]) continue;
    mark_changed(image, area_offset(i), AREA_RECORD_SIZE);
    edit(area_bytes(i));
    image.changed = true;
  }
}
