// The header values, extension-block entries and record tables of the loaded
// image, and the calls that grow and shrink the tables.
#include "store/config_store.h"

#include "base/bytes.h"
#include "store/config_image.h"
#include "store/image_size.h"
#include "store/layout.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Read in place of the header before a configuration is loaded, so that no
// accessor ever reads outside the image.
const uint8_t EMPTY_HEADER[HEADER_SIZE] = {};

// The counts are 16-bit fields: a table at this size cannot take one more.
constexpr uint32_t MAX_RECORDS = 0xFFFF;

const uint8_t* header_bytes() {
  const ConfigImage& image = config_image();
  return image.data.size() >= HEADER_SIZE ? image.data.data() : EMPTY_HEADER;
}

uint8_t* header_for_change() { return config_image().data.data(); }

// Closes the gaps left by the doomed records of a table of `count` records of
// `size` bytes at `table`, keeping the order of the others. Each run of kept
// records moves once. Returns the number of records removed.
uint32_t compact_table(uint8_t* table, uint32_t count, size_t size, const std::vector<bool>& doomed) {
  auto is_doomed = [&](uint32_t i) { return i < doomed.size() && doomed[i]; };
  size_t write = 0;
  uint32_t removed = 0;
  uint32_t i = 0;
  while (i < count) {
    if (is_doomed(i)) {
      ++removed;
      ++i;
      continue;
    }
    uint32_t run_end = i;
    while (run_end < count && !is_doomed(run_end)) ++run_end;
    const size_t run_bytes = static_cast<size_t>(run_end - i) * size;
    const size_t read = static_cast<size_t>(i) * size;
    if (write != read) std::memmove(table + write, table + read, run_bytes);
    write += run_bytes;
    i = run_end;
  }
  return removed;
}

}  // namespace

uint16_t node_count() { return get_u16(header_bytes() + HDR_NODE_COUNT); }
uint16_t area_count() { return get_u16(header_bytes() + HDR_AREA_COUNT); }
uint16_t node_record_size() { return get_u16(header_bytes() + HDR_NODE_RECORD_SIZE); }
uint16_t max_areas() { return get_u16(header_bytes() + HDR_MAX_AREAS); }
uint16_t max_node_count() { return get_u16(header_bytes() + HDR_MAX_NODE_COUNT); }
uint8_t aka_count() { return get_u8(header_bytes() + HDR_AKA_COUNT); }

size_t area_bit_bytes() {
  const uint16_t size = node_record_size();
  return size > NODE_FIXED_SIZE ? size - NODE_FIXED_SIZE : 0;
}

FtnAddress main_address() {
  // Entry 0 regardless of aka_count: FastEcho's main address is always there,
  // and the load refused an AKA block too short to hold it.
  const ConfigImage& image = config_image();
  if (image.aka_table == NO_BLOCK || image.aka_bytes < AKA_ENTRY_SIZE) return zero_address;
  return read_address(image.data.data() + image.aka_table);
}

bool aka_address(unsigned index, FtnAddress& out) {
  const ConfigImage& image = config_image();
  if (index >= aka_count() || image.aka_table == NO_BLOCK) return false;
  if (index >= image.aka_bytes / AKA_ENTRY_SIZE) return false;
  out = read_address(image.data.data() + image.aka_table + static_cast<size_t>(index) * AKA_ENTRY_SIZE);
  return true;
}

bool packer_name(unsigned index, std::string_view& out) {
  const ConfigImage& image = config_image();
  if (image.packer_table == NO_BLOCK || index >= image.packer_bytes / PACKER_ENTRY_SIZE) return false;
  out = field_text(image.data.data() + image.packer_table + static_cast<size_t>(index) * PACKER_ENTRY_SIZE,
                   PACKER_NAME_WIDTH);
  return true;
}

const uint8_t* group_template(uint8_t group) {
  const ConfigImage& image = config_image();
  if (image.group_defaults == NO_BLOCK) return nullptr;
  const size_t entry_size = get_u16(header_bytes() + HDR_GROUP_DEFAULT_SIZE);
  // An entry too small to hold the template is no template at all.
  if (entry_size < GROUP_DEFAULT_MIN_SIZE) return nullptr;
  const unsigned count = get_u8(header_bytes() + HDR_GROUP_DEFAULT_COUNT);
  const size_t whole_entries = image.group_defaults_bytes / entry_size;
  for (unsigned i = 0; i < count; ++i) {
    // Entries only lie further on: once one is cut off by the block's end, so
    // is every later one.
    if (i >= whole_entries) return nullptr;
    const uint8_t* entry = image.data.data() + image.group_defaults + i * entry_size;
    if (entry[GROUP_DEFAULT_GROUP] == group) return entry + GROUP_DEFAULT_TEMPLATE;
  }
  return nullptr;
}

namespace {

uint8_t* node_bytes(uint32_t index) {
  ConfigImage& image = config_image();
  if (index >= node_count()) return nullptr;
  return image.data.data() + image.node_table + static_cast<size_t>(index) * node_record_size();
}

uint8_t* area_bytes(uint32_t index) {
  ConfigImage& image = config_image();
  if (index >= area_count()) return nullptr;
  return image.data.data() + image.area_table + static_cast<size_t>(index) * AREA_RECORD_SIZE;
}

}  // namespace

// The in-memory store hands out the records where they lie in the image, and
// writes the whole image when it saves.
const uint8_t* node_record(uint32_t index) { return node_bytes(index); }
const uint8_t* area_record(uint32_t index) { return area_bytes(index); }

uint8_t* change_node(uint32_t index) {
  uint8_t* record = node_bytes(index);
  if (record != nullptr) config_image().changed = true;
  return record;
}

uint8_t* change_area(uint32_t index) {
  uint8_t* record = area_bytes(index);
  if (record != nullptr) config_image().changed = true;
  return record;
}

bool config_changed() { return config_image().changed; }

uint8_t* append_node() {
  ConfigImage& image = config_image();
  const uint16_t count = node_count();
  if (image.data.size() < HEADER_SIZE || count >= MAX_RECORDS) return nullptr;
  const size_t record_size = node_record_size();
  const size_t length = configured_length(image);
  // A buffer left longer by removed records is used as it is.
  if (image.data.size() < length + record_size) {
    try {
      image.data.resize(length + record_size);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  uint8_t* data = image.data.data();
  const size_t record = image.area_table;
  std::memmove(data + record + record_size, data + record, static_cast<size_t>(area_count()) * AREA_RECORD_SIZE);
  std::memset(data + record, 0, record_size);
  put_u16(header_for_change() + HDR_NODE_COUNT, static_cast<uint16_t>(count + 1));
  image.area_table += record_size;
  image.changed = true;
  return data + record;
}

uint8_t* append_area() {
  ConfigImage& image = config_image();
  const uint16_t count = area_count();
  if (image.data.size() < HEADER_SIZE || count >= MAX_RECORDS) return nullptr;
  const size_t length = configured_length(image);
  if (image.data.size() < length + AREA_RECORD_SIZE) {
    try {
      image.data.resize(length + AREA_RECORD_SIZE);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  uint8_t* record = image.data.data() + length;
  std::memset(record, 0, AREA_RECORD_SIZE);
  put_u16(header_for_change() + HDR_AREA_COUNT, static_cast<uint16_t>(count + 1));
  image.changed = true;
  return record;
}

void remove_nodes(const std::vector<bool>& doomed) {
  ConfigImage& image = config_image();
  if (image.data.size() < HEADER_SIZE) return;
  const uint16_t count = node_count();
  const size_t record_size = node_record_size();
  uint8_t* data = image.data.data();
  const uint32_t removed = compact_table(data + image.node_table, count, record_size, doomed);
  if (removed == 0) return;
  // The area table follows the node table wherever it now ends.
  const size_t new_area_table = image.node_table + static_cast<size_t>(count - removed) * record_size;
  std::memmove(data + new_area_table, data + image.area_table, static_cast<size_t>(area_count()) * AREA_RECORD_SIZE);
  image.area_table = new_area_table;
  put_u16(header_for_change() + HDR_NODE_COUNT, static_cast<uint16_t>(count - removed));
  image.changed = true;
}

void remove_areas(const std::vector<bool>& doomed) {
  ConfigImage& image = config_image();
  if (image.data.size() < HEADER_SIZE) return;
  const uint16_t count = area_count();
  const uint32_t removed = compact_table(image.data.data() + image.area_table, count, AREA_RECORD_SIZE, doomed);
  if (removed == 0) return;
  put_u16(header_for_change() + HDR_AREA_COUNT, static_cast<uint16_t>(count - removed));
  image.changed = true;
}

void clear_subscriptions(const std::vector<uint8_t>& numbers) {
  const size_t bit_bytes = std::min(numbers.size(), area_bit_bytes());
  // The removed numbers a machine word at a time, with where each word lies in
  // the area bits; only the words that hold a removed number are touched in each
  // node, in one pass over the node table. A node record may begin at any byte,
  // so the words are copied in and out; and-ing the complement works the same in
  // either byte order.
  struct Word {
    size_t at;
    size_t size;  // 8, or fewer for the last bytes of the area bits
    uint64_t mask;
  };
  std::vector<Word> words;
  for (size_t at = 0; at < bit_bytes; at += 8) {
    const size_t size = std::min<size_t>(8, bit_bytes - at);
    uint64_t mask = 0;
    std::memcpy(&mask, numbers.data() + at, size);
    if (mask != 0) words.push_back({at, size, mask});
  }
  if (words.empty()) return;
  const uint32_t nodes = node_count();
  bool changed = false;
  for (uint32_t n = 0; n < nodes; ++n) {
    uint8_t* bits = node_bytes(n) + NODE_FIXED_SIZE;
    for (const Word& word : words) {
      uint64_t value = 0;
      if (word.size == 8)
        std::memcpy(&value, bits + word.at, 8);
      else
        std::memcpy(&value, bits + word.at, word.size);
      if ((value & word.mask) == 0) continue;
      value &= ~word.mask;
      if (word.size == 8)
        std::memcpy(bits + word.at, &value, 8);
      else
        std::memcpy(bits + word.at, &value, word.size);
      changed = true;
    }
  }
  if (changed) config_image().changed = true;
}

void edit_areas(const std::vector<bool>& selected, const std::function<void(uint8_t* record)>& edit) {
  const uint32_t areas = std::min<size_t>(area_count(), selected.size());
  for (uint32_t i = 0; i < areas; ++i) {
    if (!selected[i]) continue;
    edit(area_bytes(i));
    config_image().changed = true;
  }
}
