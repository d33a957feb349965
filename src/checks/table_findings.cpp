// check config on the node and area tables: duplicates, indexes that select
// nothing, numbers and boards out of range, subscriptions to no area, texts
// without their NUL.
#include "checks/config_findings.h"

#include "addr/address.h"
#include "addr/bitset.h"
#include "addr/groups.h"
#include "base/ascii.h"
#include "base/bytes.h"
#include "base/message.h"
#include "store/area_layout.h"
#include "store/config_store.h"
#include "store/layout.h"
#include "store/node_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Marks a record that repeats nothing, and a board that no area has claimed yet. Positions stay
// below the record count, so none can equal it.
constexpr uint32_t NONE = UINT32_MAX;

// For every record, the earlier record whose key it repeats (the first one of
// that key in table order), or NONE. `keys` holds (key, position) for every
// record; sorting keeps equal keys in table order.
template <typename Key>
std::vector<uint32_t> first_of_same(std::vector<std::pair<Key, uint32_t>> keys, uint32_t count) {
  std::vector<uint32_t> first(count, NONE);
  // Pairs compare by key and then by position, so an unstable sort is enough here.
  std::sort(keys.begin(), keys.end());
  // Going left to right carries the first position along: for a key at positions 2, 5 and 9, 5
  // gets 2, then 9 finds that 5 already points to 2 and takes 2 as well.
  for (size_t i = 1; i < keys.size(); ++i)
    if (keys[i].first == keys[i - 1].first)
      first[keys[i].second] = first[keys[i - 1].second] == NONE ? keys[i - 1].second : first[keys[i - 1].second];
  return first;
}

// Gives each part 16 bits, zone highest, so that one integer comparison covers the whole address:
// 2:5/1.0 becomes 0x0002000500010000. Parts wider than 16 bits would run into each other.
uint64_t address_key(const FtnAddress& a) {
  return (uint64_t{a.zone} << 48) | (uint64_t{a.net} << 32) | (uint64_t{a.node} << 16) | a.point;
}

// Returns a string of its own, so the result stays valid when another record is read afterwards.
std::string upper_name(const uint8_t* area) {
  std::string name(field_text(area + AREA_NAME, AREA_NAME_WIDTH));
  for (char& c : name) c = ascii_upper(c);
  return name;
}

std::string area_name(const uint8_t* area) { return std::string(field_text(area + AREA_NAME, AREA_NAME_WIDTH)); }

// The name of another area, as a finding's line shows it.
std::string other_name(const uint8_t* area) { return finding_text(field_text(area + AREA_NAME, AREA_NAME_WIDTH)); }

std::string block_type_text(uint16_t type) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(type));
  return text;
}

// What a packer index finding says it looked at: "the packer block 0x100A
// holds 2", "the packer blocks 0x100A and 0x000A hold 2 and 1", or that there
// is none of either type.
std::string packer_blocks_text(const std::vector<PackerBlockEntries>& packers) {
  if (packers.empty())
    return "the file has no packer block, neither " + block_type_text(PACKER_BLOCK_TYPES[0]) + " nor " +
           block_type_text(PACKER_BLOCK_TYPES[1]);
  if (packers.size() == 1)
    return "the packer block " + block_type_text(packers[0].type) + " holds " + std::to_string(packers[0].entries);
  return "the packer blocks " + block_type_text(packers[0].type) + " and " + block_type_text(packers[1].type) +
         " hold " + std::to_string(packers[0].entries) + " and " + std::to_string(packers[1].entries);
}

}  // namespace

const TextField AREA_TEXTS[3] = {{AREA_NAME, AREA_NAME_WIDTH, "name"},
                                 {AREA_PATH, AREA_PATH_WIDTH, "path"},
                                 {AREA_DESCRIPTION, AREA_DESCRIPTION_WIDTH, "description"}};

uint32_t check_texts(const uint8_t* record, const TextField* texts, size_t count, const FindingPlace& place,
                     const char* label) {
  uint32_t found = 0;
  for (size_t k = 0; k < count; ++k) {
    // field_text stops at the NUL or at the field's width, so a result shorter than the width
    // proves a NUL. In a field of 8 bytes, 7 characters pass and 8 are reported.
    if (field_text(record + texts[k].offset, texts[k].width).size() < texts[k].width) continue;
    report_finding(place, "%s: the %s has no NUL", label, texts[k].name);
    ++found;
  }
  return found;
}

uint32_t check_nodes(const std::vector<PackerBlockEntries>& packers) {
  const uint32_t nodes = node_count();
  const size_t bit_bytes = area_bit_bytes();
  std::vector<std::pair<uint64_t, uint32_t>> addresses;
  addresses.reserve(nodes);
  for (uint32_t i = 0; i < nodes; ++i) addresses.emplace_back(address_key(read_address(node_record(i) + NODE_ADDRESS)), i);
  const std::vector<uint32_t> same_address = first_of_same(std::move(addresses), nodes);

  // The numbers that some area has: a subscription bit for any other number
  // names no area.
  std::vector<bool> numbered(static_cast<size_t>(bit_bytes) * 8, false);
  for (uint32_t j = 0; j < area_count(); ++j) {
    const uint16_t number = get_u16(area_record(j) + AREA_NUMBER);
    if (number < numbered.size()) numbered[number] = true;
  }

  static const TextField TEXTS[] = {{NODE_PKT_PASSWORD, PASSWORD_WIDTH, "packet password"},
                                    {NODE_PASSWORD, PASSWORD_WIDTH, "password"},
                                    {NODE_SYSOP_NAME, SYSOP_NAME_WIDTH, "sysop name"}};
  const unsigned akas = aka_count();
  // An index is sound when either block has that entry: FastEcho reads one
  // type, its DOS tools the other, and the file serves whichever runs.
  size_t packer_entries = 0;
  for (const PackerBlockEntries& block : packers) packer_entries = std::max(packer_entries, block.entries);
  const std::string packers_looked_at = packer_blocks_text(packers);
  uint32_t found = 0;
  for (uint32_t i = 0; i < nodes; ++i) {
    const uint8_t* node = node_record(i);
    char address[ADDRESS_TEXT_SIZE];
    const int address_length = format_address(read_address(node + NODE_ADDRESS), address);
    const FindingPlace place{"node", i, "address", std::string_view(address, static_cast<size_t>(address_length))};
    if (same_address[i] != NONE) {
      report_finding(place, "Node %s (position %u): the same address as the node at position %u", address, i,
                     same_address[i]);
      ++found;
    }
    const unsigned aka = node[NODE_AKA_INDEX];
    if (aka >= akas) {
      report_finding(place, "Node %s (position %u): AKA index %u selects no AKA in use (aka_count is %u)", address, i,
                     aka, akas);
      ++found;
    }
    const unsigned packer = packer_index(node[NODE_PACKER]);
    if (packer != PACKER_NONE && packer >= packer_entries) {
      report_finding(place, "Node %s (position %u): packer index %u selects no packer entry (%s)", address, i, packer,
                     packers_looked_at.c_str());
      ++found;
    }
    NumberList unknown;
    for_each_set_bit(node + NODE_AREA_BITS, bit_bytes, static_cast<uint32_t>(bit_bytes * 8), [&](uint32_t number) {
      if (!numbered[number]) unknown.add(number);
    });
    if (!unknown.empty()) {
      report_finding(place, "Node %s (position %u): subscribed to area numbers that no area has: %s", address, i,
                     unknown.text().c_str());
      ++found;
    }
    const std::string label = "Node " + std::string(address) + " (position " + std::to_string(i) + ")";
    found += check_texts(node, TEXTS, std::size(TEXTS), place, label.c_str());
  }
  return found;
}

uint32_t check_areas() {
  const uint32_t areas = area_count();
  // Names are compared without regard to case: positions sorted by name, read
  // from the records as they are compared, so no copy of every name is held.
  std::vector<uint32_t> by_name(areas);
  for (uint32_t j = 0; j < areas; ++j) by_name[j] = j;
  // Equal names keep their table order: the position decides between them.
  std::sort(by_name.begin(), by_name.end(), [](uint32_t a, uint32_t b) {
    const std::string first = upper_name(area_record(a));
    const std::string second = upper_name(area_record(b));
    return first != second ? first < second : a < b;
  });
  std::vector<uint32_t> same_name(areas, NONE);
  for (size_t k = 1; k < by_name.size(); ++k) {
    const std::string previous = upper_name(area_record(by_name[k - 1]));
    if (previous != upper_name(area_record(by_name[k]))) continue;
    const uint32_t earlier = by_name[k - 1];
    same_name[by_name[k]] = same_name[earlier] == NONE ? earlier : same_name[earlier];
  }

  std::vector<std::pair<uint16_t, uint32_t>> numbers;
  numbers.reserve(areas);
  for (uint32_t j = 0; j < areas; ++j) numbers.emplace_back(get_u16(area_record(j) + AREA_NUMBER), j);
  const std::vector<uint32_t> same_number = first_of_same(std::move(numbers), areas);

  // The first HMB area on each board.
  std::vector<uint32_t> board_owner(HMB_BOARD_MAX + 1, NONE);

  const unsigned akas = aka_count();
  const unsigned limit = max_areas();
  const size_t bits = area_bit_bytes() * 8;
  uint32_t found = 0;
  for (uint32_t j = 0; j < areas; ++j) {
    // A copy: naming the other area of a pair reads that record, and a store
    // that reads records one at a time keeps only the last one read.
    uint8_t area[AREA_RECORD_SIZE];
    std::memcpy(area, area_record(j), AREA_RECORD_SIZE);
    const std::string name = area_name(area);
    const FindingPlace place{"area", j, "name", name};
    const std::string shown = finding_text(name);
    const char* n = shown.c_str();
    if (same_name[j] != NONE) {
      const std::string other = other_name(area_record(same_name[j]));
      report_finding(place, "Area %s (position %u): the same name as area %s at position %u", n, j, other.c_str(),
                     same_name[j]);
      ++found;
    }
    const unsigned number = get_u16(area + AREA_NUMBER);
    if (same_number[j] != NONE) {
      const std::string other = other_name(area_record(same_number[j]));
      report_finding(place, "Area %s (position %u): area number %u is also the number of area %s at position %u", n, j,
                     number, other.c_str(), same_number[j]);
      ++found;
    }
    if (number >= limit) {
      report_finding(place, "Area %s (position %u): area number %u is not below max_areas %u", n, j, number, limit);
      ++found;
    }
    if (number >= bits) {
      report_finding(place,
                     "Area %s (position %u): area number %u has no bit in the node records (they hold %zu area bits)",
                     n, j, number, bits);
      ++found;
    }
    if (area_storage(area[AREA_KIND]) == STORAGE_HMB) {
      const unsigned board = get_u16(area + AREA_BOARD);
      if (board < HMB_BOARD_MIN || board > HMB_BOARD_MAX) {
        report_finding(place, "Area %s (position %u): HMB board %u is outside 1 to 200", n, j, board);
        ++found;
      } else if (board_owner[board] == NONE) {
        board_owner[board] = j;
      } else {
        const std::string other = other_name(area_record(board_owner[board]));
        report_finding(place, "Area %s (position %u): HMB board %u is also the board of area %s at position %u", n, j,
                       board, other.c_str(), board_owner[board]);
        ++found;
      }
    }
    const unsigned aka = area[AREA_AKA_INDEX];
    if (aka >= akas) {
      report_finding(place, "Area %s (position %u): AKA index %u selects no AKA in use (aka_count is %u)", n, j, aka,
                     akas);
      ++found;
    }
    const unsigned group = area[AREA_GROUP];
    if (group >= GROUP_COUNT) {
      report_finding(place, "Area %s (position %u): group %u is not a group (0 to 31)", n, j, group);
      ++found;
    }
    const std::string label = "Area " + shown + " (position " + std::to_string(j) + ")";
    found += check_texts(area, AREA_TEXTS, std::size(AREA_TEXTS), place, label.c_str());
  }
  return found;
}
