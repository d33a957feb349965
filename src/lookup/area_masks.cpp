// The area-mask lookup: exact names through a hash index of the folded names.
#include "lookup/area_masks.h"

#include "addr/wildcard.h"
#include "base/ascii.h"
#include "base/bytes.h"
#include "store/area_layout.h"
#include "store/config_store.h"

#include <numeric>

namespace {

constexpr uint32_t NO_POSITION = UINT32_MAX;

// A mask with neither "*" nor "?" matches exactly the names that equal it,
// letters compared without regard to case.
bool is_exact(std::string_view mask) { return mask.find_first_of("*?") == std::string_view::npos; }

// FNV-1a over the upper-cased characters, so that names that differ only in
// case hash alike, then mixed: FNV's low bits, which pick the slot, are weak
// for names that differ only in a few digits (ECHO.0001, ECHO.0002, ...).
uint64_t folded_hash(std::string_view text) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (char c : text) {
    hash ^= static_cast<uint8_t>(ascii_upper(c));
    hash *= 0x100000001b3u;
  }
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdu;
  hash ^= hash >> 33;
  hash *= 0xc4ceb9fe1a85ec53u;
  hash ^= hash >> 33;
  return hash;
}

std::string_view area_name(uint32_t position) {
  // A damaged file may leave a name without its NUL: it ends with its field.
  return field_text(area_record(position) + AREA_NAME, AREA_NAME_WIDTH);
}

// The index of the folded names, for the tables of one generation.
struct NameIndex {
  struct Slot {
    uint64_t hash = 0;
    uint32_t first = 0;  // the first position with this hash; NO_POSITION: slot empty
    uint32_t last = 0;
  };
  uint64_t generation = 0;
  bool built = false;
  bool walked_once = false;    // an exact mask was found by walking the table
  std::vector<Slot> slots;     // open addressing, a power of two long
  std::vector<uint32_t> next;  // by position: the next position with the same hash
};

NameIndex name_index;

void build_index(NameIndex& index) {
  index.built = true;
  const uint32_t areas = area_count();
  size_t size = 16;
  while (size < static_cast<size_t>(areas) * 2) size *= 2;
  index.slots.assign(size, NameIndex::Slot{0, NO_POSITION, NO_POSITION});
  index.next.assign(areas, NO_POSITION);
  // Positions go in ascending, each appended to the chain of its hash, so a
  // chain lists its areas in table order.
  for (uint32_t i = 0; i < areas; ++i) {
    const uint64_t hash = folded_hash(area_name(i));
    for (size_t s = hash & (size - 1);; s = (s + 1) & (size - 1)) {
      NameIndex::Slot& slot = index.slots[s];
      if (slot.first == NO_POSITION) {
        slot = {hash, i, i};
        break;
      }
      if (slot.hash == hash) {
        index.next[slot.last] = i;
        slot.last = i;
        break;
      }
    }
  }
}

}  // namespace

void AreaMasks::find(std::string_view mask, std::vector<uint32_t>& out) {
  out.clear();
  // Every area, without reading a record.
  if (matches_every_name(mask)) {
    out.resize(area_count());
    std::iota(out.begin(), out.end(), 0u);
    return;
  }
  if (!is_exact(mask)) {
    const uint32_t areas = area_count();
    for (uint32_t i = 0; i < areas; ++i)
      if (wildcard_matches(area_name(i), mask)) out.push_back(i);
    return;
  }
  NameIndex& index = name_index;
  if (index.generation != table_generation()) {
    index = NameIndex{};
    index.generation = table_generation();
  }
  // The first exact mask of the tables is found by one walk over the table,
  // which costs less than making the index: a command line names one area more
  // often than many. The index is made at the second.
  if (!index.built && !index.walked_once) {
    index.walked_once = true;
    const uint32_t areas = area_count();
    for (uint32_t i = 0; i < areas; ++i)
      if (equals_ignore_case(area_name(i), mask)) out.push_back(i);
    return;
  }
  if (!index.built) build_index(index);
  const uint64_t hash = folded_hash(mask);
  const size_t size = index.slots.size();
  for (size_t s = hash & (size - 1);; s = (s + 1) & (size - 1)) {
    const NameIndex::Slot& slot = index.slots[s];
    if (slot.first == NO_POSITION) return;
    if (slot.hash != hash) continue;
    // Names of one hash that are not this name (a collision) are passed over.
    for (uint32_t p = slot.first; p != NO_POSITION; p = index.next[p])
      if (equals_ignore_case(area_name(p), mask)) out.push_back(p);
    return;
  }
}
