#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// Finds the areas that the masks of an area-mask list select. A list may name
// thousands of areas one by one (a robot's list of echoes for a new downlink),
// so a mask without "*" or "?" is looked up among the folded names instead of
// being compared with every area: the index of the names is built at the
// second such mask (the first walks the table) and serves every later one,
// also those of the later lines of a batch, as long as the tables keep their
// records (table_generation). Wildcard masks walk the table.
class AreaMasks {
 public:
  // Puts the table positions of the areas whose names match `mask`, in table
  // order, into `out` (replacing what it held): exactly the areas for which
  // wildcard_matches holds, duplicates of a name included. Never fails.
  void find(std::string_view mask, std::vector<uint32_t>& out);
};
