#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// Finds the areas that the masks of an area-mask list select. A list may name
// thousands of areas one by one (a robot's list of echoes for a new downlink),
// so a mask without "*" or "?" is looked up among the folded names instead of
// being compared with every area: the index of the names is built at the
// second such mask (the first walks the table) and serves every later one.
// Wildcard masks walk the table.
//
// The area table must not change between the calls (rmarea marks the areas it
// removes and closes the gaps only after the last mask).
class AreaMasks {
 public:
  // Puts the table positions of the areas whose names match `mask`, in table
  // order, into `out` (replacing what it held): exactly the areas for which
  // name_matches gives 0, duplicates of a name included. Never fails.
  void find(std::string_view mask, std::vector<uint32_t>& out);

 private:
  void build_index();

  struct Slot {
    uint64_t hash = 0;
    uint32_t first = 0;  // the first position with this hash; NO_POSITION: slot empty
    uint32_t last = 0;
  };
  bool built_ = false;
  uint32_t exact_masks_walked_ = 0;
  std::vector<Slot> slots_;     // open addressing, a power of two long
  std::vector<uint32_t> next_;  // by position: the next position with the same hash
};
