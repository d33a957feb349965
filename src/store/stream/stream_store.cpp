// The streaming store of tarvik-small: the header and the AKA, packer and
// group-defaults blocks in memory, node and area records read from the open
// file as the commands ask for them, and a change written into the new file in
// one pass over the old one.
#include "store/config_store.h"

#include "base/bytes.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "platform/platform.h"
#include "store/area_layout.h"
#include "store/config_checks.h"
#include "store/config_path.h"
#include "store/layout.h"
#include "store/new_file.h"
#include "store/node_layout.h"
#include "store/node_refs.h"
#include "store/store_backend.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <vector>

namespace {

// This build reads its packers from the block type of FastEcho's DOS tools.
constexpr uint16_t STREAM_PACKER_BLOCK = 0x000A;

// Blocks and records are held in buffers of 16-bit size on the small build's
// original platform; a block of 65536 bytes or more is refused rather than cut.
constexpr uint32_t BLOCK_SIZE_LIMIT = 0x10000;

// The counts are 16-bit fields: a table at this size cannot take one more.
constexpr uint32_t MAX_RECORDS = 0xFFFF;

// Records are read a stretch at a time while a command walks a table in order,
// one at a time when it jumps; the new file is written through a buffer of the
// same size.
constexpr size_t WINDOW_BYTES = 32 * 1024;

const uint8_t EMPTY_HEADER[HEADER_SIZE] = {};

// A run of records of one table, read from the file. `bytes` holds `count`
// records of `record_size` from record `first` on.
struct Window {
  std::vector<uint8_t> bytes;
  uint32_t first = 0;
  uint32_t count = 0;
  int64_t last_read = -1;  // the record asked for last: a walk asks for the next one
  std::vector<uint8_t> single;  // one record read alone, or a copy with the changes applied
};

// A whole-table edit of the areas, kept until the save: the old records it
// selected, by their position in the old file, and what it does to each.
struct AreaEdit {
  std::vector<bool> selected;
  std::function<void(uint8_t*)> edit;
};

struct StreamStore {
  bool loaded = false;
  uint8_t header[HEADER_SIZE] = {};
  uint8_t loaded_header[HEADER_SIZE] = {};  // as the file holds it: what the save may share
  uint64_t file_length = 0;
  uint64_t node_table = 0;  // file offsets of the tables in the old file
  uint64_t area_table = 0;
  uint16_t old_nodes = 0;
  uint16_t old_areas = 0;
  uint16_t node_size = 0;
  ExtensionBlocks places;
  std::vector<uint8_t> akas, packers, group_defaults;
  bool group_defaults_edited = false;
  // The forward-AreaFix block, read when asked for; after a node removal its
  // edited bytes, which replace the old block in the new file.
  std::vector<uint8_t> forwards;
  bool forwards_read = false;
  bool forwards_edited = false;

  Window node_window, area_window;

  // The changes, applied while the new file is written. Every operation may
  // come any number of times and in any order: each one adds to these. Old
  // records are keyed by their position in the old file; a record taken for
  // change is a copy that holds every change made to it, and the whole-table
  // changes below apply only to the records that were not taken.
  std::map<uint32_t, std::vector<uint8_t>> changed_nodes;
  std::map<uint32_t, std::vector<uint8_t>> changed_areas;
  std::vector<std::vector<uint8_t>> new_nodes;  // appended records, behind the old ones
  std::vector<std::vector<uint8_t>> new_areas;
  RemovedPositions removed_nodes;  // old positions, every removal so far
  RemovedPositions removed_areas;
  std::vector<uint8_t> cleared_numbers;  // area bits cleared in every node
  size_t cleared_from = 0;                // the first byte of them that clears a bit
  std::vector<AreaEdit> area_edits;       // in the order they came
  bool changed = false;
  // The exit code of a failed read of the old file, 0 while they work.
  int read_failure = 0;
  // What a record that could not be read reads as: the run ends with the
  // failure, and nothing of it is saved or shown.
  std::vector<uint8_t> unreadable;
};

StreamStore store;

const char* path_text() { return config_path().c_str(); }

// A read of the old file failed, and has said why: the load fails with
// `exit_code`; once the file is loaded, the run's reads stop and the command
// ends with it (see store_failure), as a lost page of the in-memory build's
// view ends its run.
void reads_failed(int exit_code) {
  store.read_failure = exit_code;
  if (store.loaded) fail_run(exit_code);
}

// Every offset the store reads lies within the length the file had when it
// was checked: a read that ends early finds a file that another program has
// cut short since (exit 2, as the in-memory build's lost page).
void say_cut_short() {
  err_line("Can't read %s: the file was cut short by another program!", path_text());
  reads_failed(EXIT_BAD_CONFIG);
}

// Reads `size` bytes at `offset` of the old file; false after "Can't read" with
// the system's error, or with the file cut short, and after one failure
// without a word.
bool read_exactly_at(uint64_t offset, uint8_t* buffer, size_t size) {
  if (store.read_failure != 0) return false;
  const int64_t got = platform::read_at(loaded_config_fd(), offset, buffer, size);
  if (got == static_cast<int64_t>(size)) return true;
  if (got >= 0) {
    say_cut_short();
    return false;
  }
  err_sys(platform::last_error(), "Can't read %s", path_text());
  reads_failed(EXIT_REFUSED);
  return false;
}

// Refuses a block this store keeps in memory that is too large for it; 0, or 2
// after the message.
int check_block_size(const BlockPlace& place, uint16_t type) {
  if (!place.found() || place.size < BLOCK_SIZE_LIMIT) return 0;
  err_line("Incorrect config: extension block at offset %zu (type %u, %zu bytes) is too large for this build!",
           static_cast<size_t>(place.offset - BLOCK_HEAD_SIZE), static_cast<unsigned>(type),
           static_cast<size_t>(place.size));
  return EXIT_BAD_CONFIG;
}

// Reads the data of a block that the store keeps (its size checked at the
// load); 0, or the exit code after the message.
int read_block(const BlockPlace& place, std::vector<uint8_t>& out) {
  out.clear();
  if (!place.found()) return 0;
  try {
    out.resize(place.size);
  } catch (const std::bad_alloc&) {
    err_line("Not enough memory!");
    return EXIT_BAD_CONFIG;
  }
  return read_exactly_at(place.offset, out.data(), out.size()) ? 0 : EXIT_REFUSED;
}

// The position in the old table of record `index` of the table as the
// commands now see it: removed records are skipped. Returns false when the
// index names no old record (it may name an appended one).
bool old_position(uint32_t index, uint32_t old_count, const RemovedPositions& removed, uint32_t& out) {
  uint32_t position = index;
  // Each pass adds the removed records below the guess; it settles within a
  // few passes, as the guess only grows.
  for (;;) {
    const uint32_t next = index + removed.below(position + 1);
    if (next == position) break;
    position = next;
  }
  if (position >= old_count || removed.contains(position)) return false;
  out = position;
  return true;
}

// Record `position` of an old table through its window. Returns nullptr after
// the message when it cannot be read.
const uint8_t* window_record(Window& window, uint64_t table, uint32_t old_count, size_t record_size,
                             uint32_t position) {
  const bool walking = window.last_read + 1 == static_cast<int64_t>(position);
  window.last_read = position;
  if (position >= window.first && position < window.first + window.count)
    return window.bytes.data() + static_cast<size_t>(position - window.first) * record_size;
  if (!walking) {
    // A jump (a node report's areas, one node found by address) reads the one
    // record: a stretch would be read for nothing.
    window.single.resize(record_size);
    if (!read_exactly_at(table + static_cast<uint64_t>(position) * record_size, window.single.data(), record_size))
      return nullptr;
    return window.single.data();
  }
  const uint32_t fit = static_cast<uint32_t>(std::max<size_t>(1, WINDOW_BYTES / record_size));
  const uint32_t count = std::min(fit, old_count - position);
  window.bytes.resize(static_cast<size_t>(count) * record_size);
  window.first = position;
  window.count = 0;
  if (!read_exactly_at(table + static_cast<uint64_t>(position) * record_size, window.bytes.data(),
                       window.bytes.size()))
    return nullptr;
  window.count = count;
  return window.bytes.data();
}

// Clears the area bits of the removed areas in a node record's copy. Removing
// every area clears every node's bits as the save writes them: eight bytes at
// a time, which keeps that save as fast as a copy of the file.
void clear_numbers(uint8_t* node) {
  const size_t bytes = std::min(store.cleared_numbers.size(), static_cast<size_t>(store.node_size) - NODE_FIXED_SIZE);
  uint8_t* bits = node + NODE_FIXED_SIZE;
  const uint8_t* numbers = store.cleared_numbers.data();
  size_t k = store.cleared_from;
  for (; k + 8 <= bytes; k += 8) {
    uint64_t word = 0, cleared = 0;
    std::memcpy(&word, bits + k, 8);
    std::memcpy(&cleared, numbers + k, 8);
    word &= ~cleared;
    std::memcpy(bits + k, &word, 8);
  }
  for (; k < bytes; ++k) bits[k] = static_cast<uint8_t>(bits[k] & ~numbers[k]);
}

bool area_edited(uint32_t position) {
  for (const AreaEdit& lazy : store.area_edits)
    if (position < lazy.selected.size() && lazy.selected[position]) return true;
  return false;
}

// Applies to an old area record's copy the whole-table edits that selected it.
void apply_area_edits(uint32_t position, uint8_t* record) {
  for (const AreaEdit& lazy : store.area_edits)
    if (position < lazy.selected.size() && lazy.selected[position]) lazy.edit(record);
}

// The commands take every record they ask for as read. One that cannot be
// read (a failing disk, or a file cut short by another program since it was
// checked) reads as zeros: the read has said why and ended the run's output,
// and the session ends the command with the failure instead of saving.
const uint8_t* unreadable_record() {
  store.unreadable.assign(std::max<size_t>(store.node_size, AREA_RECORD_SIZE), 0);
  return store.unreadable.data();
}

// A node record as the commands' changes so far have left it, by old position.
const uint8_t* current_node(uint32_t position) {
  if (auto changed = store.changed_nodes.find(position); changed != store.changed_nodes.end())
    return changed->second.data();
  const uint8_t* bytes =
      window_record(store.node_window, store.node_table, store.old_nodes, store.node_size, position);
  if (bytes == nullptr) return unreadable_record();
  if (store.cleared_numbers.empty()) return bytes;
  Window& window = store.node_window;
  if (bytes != window.single.data()) window.single.assign(bytes, bytes + store.node_size);
  clear_numbers(window.single.data());
  return window.single.data();
}

const uint8_t* current_area(uint32_t position) {
  if (auto changed = store.changed_areas.find(position); changed != store.changed_areas.end())
    return changed->second.data();
  const uint8_t* bytes = window_record(store.area_window, store.area_table, store.old_areas, AREA_RECORD_SIZE, position);
  if (bytes == nullptr) return unreadable_record();
  if (!area_edited(position)) return bytes;
  Window& window = store.area_window;
  if (bytes != window.single.data()) window.single.assign(bytes, bytes + AREA_RECORD_SIZE);
  apply_area_edits(position, window.single.data());
  return window.single.data();
}

// The old records that are left, which come before the appended ones.
uint32_t kept_nodes() { return store.old_nodes - static_cast<uint32_t>(store.removed_nodes.size()); }
uint32_t kept_areas() { return store.old_areas - static_cast<uint32_t>(store.removed_areas.size()); }

// The commands' index of a node (or area) record: an old one by its position,
// or an appended one behind them.
const uint8_t* node_at(uint32_t index) {
  if (index >= node_count()) return nullptr;
  uint32_t position = 0;
  if (old_position(index, store.old_nodes, store.removed_nodes, position)) return current_node(position);
  return store.new_nodes[index - kept_nodes()].data();
}

const uint8_t* area_at(uint32_t index) {
  if (index >= area_count()) return nullptr;
  uint32_t position = 0;
  if (old_position(index, store.old_areas, store.removed_areas, position)) return current_area(position);
  return store.new_areas[index - kept_areas()].data();
}

// Takes the records whose entry in `doomed` is true (by the commands' index,
// `count` of them) out of a table: old ones join `removed`, by their old
// position; appended ones leave `appended`.
void remove_marked(const std::vector<bool>& doomed, uint32_t count, uint32_t old_count, RemovedPositions& removed,
                   std::vector<std::vector<uint8_t>>& appended) {
  const uint32_t kept = old_count - static_cast<uint32_t>(removed.size());
  std::vector<uint32_t> positions = removed.positions();
  std::vector<bool> appended_doomed(appended.size(), false);
  for (uint32_t i = 0; i < count && i < doomed.size(); ++i) {
    if (!doomed[i]) continue;
    uint32_t position = 0;
    if (i >= kept) {
      appended_doomed[i - kept] = true;
    } else if (old_position(i, old_count, removed, position)) {
      positions.push_back(position);
    }
  }
  std::sort(positions.begin(), positions.end());
  removed = RemovedPositions::from_sorted(std::move(positions));
  for (size_t k = appended.size(); k-- > 0;)
    if (appended_doomed[k]) appended.erase(appended.begin() + static_cast<std::ptrdiff_t>(k));
}

// Takes a record for change: a copy of its current bytes that the save writes
// in its place.
uint8_t* take(std::map<uint32_t, std::vector<uint8_t>>& changed, uint32_t position, const uint8_t* current,
              size_t size) {
  auto [entry, added] = changed.try_emplace(position);
  if (added) entry->second.assign(current, current + size);
  store.changed = true;
  return entry->second.data();
}

// --- writing the new file ---------------------------------------------------

// The new file is built by the shared writer from the old file's stretches
// and the records the store holds. A read the store makes itself (a block
// head, a record looked at) has said why it failed.
bool save_read_failed = false;

// The extension area, block by block: the edited group-defaults and
// forward-AreaFix blocks in place of the old ones, every other block copied.
bool write_extension(NewFileWriter& out) {
  // The old extension area, walked as the load walked it.
  uint64_t offset = HEADER_SIZE;
  const uint64_t end = store.node_table;
  while (offset < end) {
    uint8_t head[BLOCK_HEAD_SIZE];
    if (!read_exactly_at(offset, head, BLOCK_HEAD_SIZE)) {
      save_read_failed = true;
      return false;
    }
    const uint32_t size = get_u32(head + 2);
    const uint64_t data = offset + BLOCK_HEAD_SIZE;
    const std::vector<uint8_t>* replacement = nullptr;
    if (store.group_defaults_edited && data == store.places.group_defaults.offset) replacement = &store.group_defaults;
    if (store.forwards_edited && data == store.places.forward_areafix.offset) replacement = &store.forwards;
    if (replacement != nullptr) {
      put_u32(head + 2, static_cast<uint32_t>(replacement->size()));
      if (!out.write(head, BLOCK_HEAD_SIZE) || !out.write(replacement->data(), replacement->size())) return false;
    } else if (!out.copy(offset, BLOCK_HEAD_SIZE + static_cast<uint64_t>(size))) {
      return false;
    }
    offset = data + size;
  }
  return true;
}

// The header: the stretches the commands left as they were are the old file's,
// so that the blocks they lie in can be shared.
bool write_header(NewFileWriter& out) {
  constexpr size_t PIECE = 512;
  for (size_t at = 0; at < HEADER_SIZE; at += PIECE) {
    const size_t size = std::min(PIECE, HEADER_SIZE - at);
    const bool same = std::memcmp(store.header + at, store.loaded_header + at, size) == 0;
    if (!(same ? out.copy(at, size) : out.write(store.header + at, size))) return false;
  }
  return true;
}

// True when clearing the removed areas' bits changes the node record.
bool clears_bits(const uint8_t* node) {
  const uint8_t* bits = node + NODE_FIXED_SIZE;
  const uint8_t* numbers = store.cleared_numbers.data();
  const size_t bytes = store.cleared_numbers.size();
  size_t k = store.cleared_from;
  for (; k + 8 <= bytes; k += 8) {
    uint64_t word = 0, cleared = 0;
    std::memcpy(&word, bits + k, 8);
    std::memcpy(&cleared, numbers + k, 8);
    if ((word & cleared) != 0) return true;
  }
  for (; k < bytes; ++k)
    if ((bits[k] & numbers[k]) != 0) return true;
  return false;
}

// One old table, record by record where something changes, in stretches of
// the old file where nothing does. A record that the whole-table edit leaves
// as it was stays in its stretch.
bool write_nodes(NewFileWriter& out) {
  const size_t size = store.node_size;
  const bool clearing = !store.cleared_numbers.empty();
  uint32_t run_start = 0;  // the first old record of a stretch still to copy
  auto copy_run = [&](uint32_t end) {
    return end <= run_start || out.copy(store.node_table + static_cast<uint64_t>(run_start) * size,
                                        static_cast<uint64_t>(end - run_start) * size);
  };
  for (uint32_t i = 0; i < store.old_nodes; ++i) {
    const bool removed = store.removed_nodes.contains(i);
    const auto changed = store.changed_nodes.find(i);
    if (!removed && changed == store.changed_nodes.end() && !clearing) continue;
    const uint8_t* record = nullptr;
    if (!removed) {
      record = changed != store.changed_nodes.end()
                   ? changed->second.data()
                   : window_record(store.node_window, store.node_table, store.old_nodes, size, i);
      if (record == nullptr) {
        save_read_failed = true;
        return false;
      }
      if (changed == store.changed_nodes.end() && !clears_bits(record)) continue;
    }
    if (!copy_run(i)) return false;
    run_start = i + 1;
    if (removed) continue;
    // A record taken for change was cleared when it was taken and by every
    // clearing since; what was set in it afterwards stays.
    // The others are cleared where they were read: the window is the store's
    // own buffer, and a record read from it again is cleared the same.
    if (clearing && changed == store.changed_nodes.end()) clear_numbers(const_cast<uint8_t*>(record));
    if (!out.write(record, size)) return false;
  }
  if (!copy_run(store.old_nodes)) return false;
  for (const std::vector<uint8_t>& record : store.new_nodes)
    if (!out.write(record.data(), record.size())) return false;
  return true;
}

bool write_areas(NewFileWriter& out) {
  uint32_t run_start = 0;
  auto copy_run = [&](uint32_t end) {
    return end <= run_start || out.copy(store.area_table + static_cast<uint64_t>(run_start) * AREA_RECORD_SIZE,
                                        static_cast<uint64_t>(end - run_start) * AREA_RECORD_SIZE);
  };
  uint8_t edited[AREA_RECORD_SIZE];
  for (uint32_t i = 0; i < store.old_areas; ++i) {
    const bool removed = store.removed_areas.contains(i);
    const auto changed = store.changed_areas.find(i);
    if (!removed && changed == store.changed_areas.end() && !area_edited(i)) continue;
    const uint8_t* record = nullptr;
    if (!removed) {
      if (changed != store.changed_areas.end()) {
        record = changed->second.data();
      } else {
        const uint8_t* old =
            window_record(store.area_window, store.area_table, store.old_areas, AREA_RECORD_SIZE, i);
        if (old == nullptr) {
          save_read_failed = true;
          return false;
        }
        std::memcpy(edited, old, AREA_RECORD_SIZE);
        apply_area_edits(i, edited);
        if (std::memcmp(edited, old, AREA_RECORD_SIZE) == 0) continue;
        record = edited;
      }
    }
    if (!copy_run(i)) return false;
    run_start = i + 1;
    if (removed) continue;
    if (!out.write(record, AREA_RECORD_SIZE)) return false;
  }
  if (!copy_run(store.old_areas)) return false;
  for (const std::vector<uint8_t>& record : store.new_areas)
    if (!out.write(record.data(), record.size())) return false;
  return true;
}

// Reads the forward-AreaFix block once; false after the message.
bool read_forwards() {
  if (store.forwards_read) return true;
  if (read_block(store.places.forward_areafix, store.forwards) != 0) return false;
  store.forwards_read = true;
  return true;
}

BlockBytes bytes_of(const std::vector<uint8_t>& block, const BlockPlace& place) {
  if (!place.found()) return {};
  return {block.data(), block.size()};
}

}  // namespace

// --- the store's side of load and save ---------------------------------------

void store_forget() {
  tables_changed();
  store = StreamStore();
}

const uint8_t* store_header() { return store.loaded ? store.header : EMPTY_HEADER; }

namespace {

int load_from(int fd) {
  uint8_t header[HEADER_SIZE];
  uint64_t length = 0;
  int result = read_checked_header(fd, path_text(), header, length);
  if (result != 0) return result;
  ExtensionBlocks places;
  result = find_blocks(header, STREAM_PACKER_BLOCK, [](uint64_t offset, uint8_t* head) {
    return read_exactly_at(offset, head, BLOCK_HEAD_SIZE);
  }, places);
  if (result != 0) return result;
  if ((result = store_check_blocks(places)) != 0) return result;

  store.places = places;
  if ((result = read_block(places.aka, store.akas)) != 0) return result;
  if ((result = read_block(places.packer, store.packers)) != 0) return result;
  if ((result = read_block(places.group_defaults, store.group_defaults)) != 0) return result;

  std::memcpy(store.header, header, HEADER_SIZE);
  std::memcpy(store.loaded_header, header, HEADER_SIZE);
  store.file_length = length;
  store.node_table = HEADER_SIZE + static_cast<uint64_t>(get_u32(header + HDR_EXTENSION_SIZE));
  store.old_nodes = get_u16(header + HDR_NODE_COUNT);
  store.old_areas = get_u16(header + HDR_AREA_COUNT);
  store.node_size = get_u16(header + HDR_NODE_RECORD_SIZE);
  store.area_table = store.node_table + static_cast<uint64_t>(store.old_nodes) * store.node_size;
  store.loaded = true;
  return 0;
}

}  // namespace

int store_load(int fd) {
  store_forget();
  const int result = load_from(fd);
  // A file cut short under the load fails it as it fails a command.
  return result != 0 && store.read_failure != 0 ? store.read_failure : result;
}

int store_write(int fd, int& error) {
  const int from = loaded_config_fd();
  const uint64_t new_length = HEADER_SIZE + uint64_t{get_u32(store.header + HDR_EXTENSION_SIZE)} +
                              uint64_t{node_count()} * store.node_size + uint64_t{area_count()} * AREA_RECORD_SIZE;
  NewFileWriter out(fd, from, store.file_length, new_length);
  save_read_failed = false;
  const bool written = write_header(out) && write_extension(out) && write_nodes(out) && write_areas(out) &&
                       out.finish();
  if (written) return 0;
  if (save_read_failed) return STORE_WRITE_REPORTED;
  if (out.read_failed()) {
    // The writer's short read and a failing disk look alike; the file's
    // length tells them apart.
    const int64_t now = platform::file_length(from);
    if (now >= 0 && static_cast<uint64_t>(now) < store.file_length) {
      say_cut_short();
    } else {
      err_sys(out.error(), "Can't read %s", path_text());
      reads_failed(EXIT_REFUSED);
    }
    return STORE_WRITE_REPORTED;
  }
  error = out.error();
  return -1;
}

int store_save_failure() { return EXIT_REFUSED; }

uint16_t store_packer_block_type() { return STREAM_PACKER_BLOCK; }

int store_check_blocks(const ExtensionBlocks& blocks) {
  int result = 0;
  if ((result = check_block_size(blocks.aka, BLOCK_AKA)) != 0) return result;
  if ((result = check_block_size(blocks.packer, STREAM_PACKER_BLOCK)) != 0) return result;
  if ((result = check_block_size(blocks.group_defaults, BLOCK_GROUP_DEFAULTS)) != 0) return result;
  return check_block_size(blocks.forward_areafix, BLOCK_FORWARD_AREAFIX);
}

// --- the contract -------------------------------------------------------------

bool config_changed() { return store.changed; }

size_t gathering_budget_bytes() { return 384 * 1024; }

BlockBytes aka_block() { return bytes_of(store.akas, store.places.aka); }
BlockBytes packer_block() { return bytes_of(store.packers, store.places.packer); }
BlockBytes group_defaults_block() { return bytes_of(store.group_defaults, store.places.group_defaults); }
BlockBytes forward_areafix_block() {
  if (!store.places.forward_areafix.found() || !read_forwards()) return {};
  return {store.forwards.data(), store.forwards.size()};
}

const uint8_t* node_record(uint32_t index) { return node_at(index); }
const uint8_t* area_record(uint32_t index) { return area_at(index); }

std::vector<uint16_t> area_numbers() {
  const uint32_t areas = area_count();
  std::vector<uint16_t> numbers(areas);
  for (uint32_t i = 0; i < areas; ++i) numbers[i] = get_u16(area_at(i) + AREA_NUMBER);
  return numbers;
}

uint8_t* change_node(uint32_t index) {
  if (index >= node_count()) return nullptr;
  uint32_t position = 0;
  if (!old_position(index, store.old_nodes, store.removed_nodes, position)) {
    store.changed = true;
    return store.new_nodes[index - kept_nodes()].data();
  }
  return take(store.changed_nodes, position, current_node(position), store.node_size);
}

uint8_t* change_area(uint32_t index) {
  if (index >= area_count()) return nullptr;
  uint32_t position = 0;
  if (!old_position(index, store.old_areas, store.removed_areas, position)) {
    store.changed = true;
    return store.new_areas[index - kept_areas()].data();
  }
  return take(store.changed_areas, position, current_area(position), AREA_RECORD_SIZE);
}

// Appended records are held whole until the save: a run appends a few.
uint8_t* append_node() {
  tables_changed();
  const uint16_t count = node_count();
  if (!store.loaded || count >= MAX_RECORDS) return nullptr;
  try {
    store.new_nodes.emplace_back(store.node_size, uint8_t{0});
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  put_u16(store.header + HDR_NODE_COUNT, static_cast<uint16_t>(count + 1));
  store.changed = true;
  return store.new_nodes.back().data();
}

uint8_t* append_area() {
  tables_changed();
  const uint16_t count = area_count();
  if (!store.loaded || count >= MAX_RECORDS) return nullptr;
  try {
    store.new_areas.emplace_back(AREA_RECORD_SIZE, uint8_t{0});
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  put_u16(store.header + HDR_AREA_COUNT, static_cast<uint16_t>(count + 1));
  store.changed = true;
  return store.new_areas.back().data();
}

NodeRemoval remove_nodes(const std::vector<bool>& doomed) {
  tables_changed();
  NodeRemoval result;
  if (!store.loaded) return result;
  const uint32_t count = node_count();
  const std::vector<bool> marks(doomed.begin(), doomed.begin() + std::min<std::ptrdiff_t>(std::ssize(doomed), count));
  // The blocks name nodes by their place in the table as it is now.
  const RemovedPositions removed = RemovedPositions::from_marks(marks);
  if (removed.empty()) return result;

  // The references first, while the table still holds the nodes they name.
  if (store.places.group_defaults.found()) {
    const unsigned entries = group_default_count();
    const unsigned entry_size = group_default_size();
    result.group_fault = check_group_defaults(store.group_defaults.size(), entries, entry_size);
    if (!result.group_fault.damaged()) {
      edit_group_defaults(store.group_defaults.data(), entries, entry_size, removed);
      store.group_defaults_edited = true;
    }
  }
  if (store.places.forward_areafix.found() && read_forwards()) {
    const unsigned forwards = forward_count();
    result.forward_fault = check_forward_block(store.forwards.data(), store.forwards.size(), forwards, count);
    if (!result.forward_fault.damaged()) {
      const unsigned cut = edit_forward_block(store.forwards.data(), store.forwards.size(), forwards, removed,
                                              result.cut_forwards);
      for (CutForward& gone : result.cut_forwards) gone.uplink_address = read_address(node_at(gone.uplink) + NODE_ADDRESS);
      if (cut > 0) {
        const size_t cut_bytes = static_cast<size_t>(cut) * FORWARD_RECORD_SIZE;
        store.forwards.resize(store.forwards.size() - cut_bytes);
        put_u8(store.header + HDR_FORWARD_COUNT, static_cast<uint8_t>(forwards - cut));
        put_u32(store.header + HDR_EXTENSION_SIZE,
                static_cast<uint32_t>(get_u32(store.header + HDR_EXTENSION_SIZE) - cut_bytes));
      }
      store.forwards_edited = true;
    }
  }
  remove_marked(marks, count, store.old_nodes, store.removed_nodes, store.new_nodes);
  put_u16(store.header + HDR_NODE_COUNT, static_cast<uint16_t>(count - removed.size()));
  store.changed = true;
  return result;
}

void remove_areas(const std::vector<bool>& doomed) {
  tables_changed();
  if (!store.loaded) return;
  const uint32_t count = area_count();
  uint32_t gone = 0;
  for (uint32_t i = 0; i < count && i < doomed.size(); ++i) gone += doomed[i] ? 1u : 0u;
  if (gone == 0) return;
  remove_marked(doomed, count, store.old_areas, store.removed_areas, store.new_areas);
  put_u16(store.header + HDR_AREA_COUNT, static_cast<uint16_t>(count - gone));
  store.changed = true;
}

void clear_subscriptions(const std::vector<uint8_t>& numbers) {
  if (!store.loaded) return;
  // Only the bytes between the first and the last that hold a number are
  // looked at in every node.
  size_t first = 0;
  size_t end = std::min(numbers.size(), area_bit_bytes());
  while (first < end && numbers[first] == 0) ++first;
  while (end > first && numbers[end - 1] == 0) --end;
  if (first == end) return;
  const auto holds_one = [&](const uint8_t* node) {
    for (size_t k = first; k < end; ++k)
      if ((node[NODE_FIXED_SIZE + k] & numbers[k]) != 0) return true;
    return false;
  };
  // Whether any node holds one of the bits decides whether there is a change
  // to save; the bits themselves are cleared as the new file is written.
  bool any = false;
  const uint32_t kept = kept_nodes();
  for (uint32_t i = 0; i < kept && !any; ++i) any = holds_one(node_at(i));
  for (const std::vector<uint8_t>& node : store.new_nodes) any = any || holds_one(node.data());
  store.cleared_from = store.cleared_numbers.empty() ? first : std::min(store.cleared_from, first);
  if (store.cleared_numbers.size() < end) store.cleared_numbers.resize(end, 0);
  for (size_t k = first; k < end; ++k) store.cleared_numbers[k] = static_cast<uint8_t>(store.cleared_numbers[k] | numbers[k]);
  // Records taken for change and appended ones are written as they are held:
  // they lose this clearing's bits now, as the in-memory store clears every
  // record of its table, and keep what was set in them since an earlier one.
  const auto clear_held = [&](uint8_t* node) {
    for (size_t k = first; k < end; ++k)
      node[NODE_FIXED_SIZE + k] = static_cast<uint8_t>(node[NODE_FIXED_SIZE + k] & ~numbers[k]);
  };
  for (auto& [position, copy] : store.changed_nodes) clear_held(copy.data());
  for (std::vector<uint8_t>& node : store.new_nodes) clear_held(node.data());
  if (any) store.changed = true;
}

void edit_areas(const std::vector<bool>& selected, const std::function<void(uint8_t* record)>& edit) {
  if (!store.loaded) return;
  const uint32_t count = area_count();
  const uint32_t kept = kept_areas();
  AreaEdit lazy;
  lazy.selected.assign(store.old_areas, false);
  bool any = false, any_lazy = false;
  for (uint32_t i = 0; i < count && i < selected.size(); ++i) {
    if (!selected[i]) continue;
    any = true;
    // Records the store holds (appended, or taken for change before) take
    // the edit now; the others as they are read or written.
    if (i >= kept) {
      edit(store.new_areas[i - kept].data());
      continue;
    }
    uint32_t position = 0;
    if (!old_position(i, store.old_areas, store.removed_areas, position)) continue;
    if (auto changed = store.changed_areas.find(position); changed != store.changed_areas.end()) {
      edit(changed->second.data());
      continue;
    }
    lazy.selected[position] = true;
    any_lazy = true;
  }
  if (any_lazy) {
    lazy.edit = edit;
    store.area_edits.push_back(std::move(lazy));
  }
  if (any) store.changed = true;
}
