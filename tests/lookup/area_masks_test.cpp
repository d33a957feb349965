// The area-mask lookup: exact names found through the index give exactly the
// areas, and in the order, that the walk over the table with name_matches gives.
#include "lookup/area_masks.h"

#include "addr/wildcard.h"
#include "harness/generated_config.h"
#include "store/store_test_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace storetest;

class AreaMasksTest : public StoreTest {};

std::vector<uint32_t> walked(const fixture::Config& config, const std::string& mask) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < config.areas.size(); ++i)
    if (wildcard_matches(generated::field(config.areas[i].name, 52), mask)) out.push_back(i);
  return out;
}

TEST_F(AreaMasksTest, SameAreasAsTheWalk) {
  fixture::Config config = generated::make_config(7, 3, 2000);
  // Names the generator does not make: empty, as long as the field (no NUL),
  // and a name that only a longer mask would extend.
  config.areas[10].name = "";
  config.areas[11].name = std::string(52, 'L');
  config.areas[12].name = "SAME";
  config.areas[13].name = "same";
  config.areas[1500].name = "Same";
  ASSERT_TRUE(load(fixture::build(config)));
  std::vector<std::string> masks = {"", "SAME", "sAmE", "SAM", "SAMEX", std::string(52, 'l'), std::string(53, 'L'),
                                    "S*", "*", "?AME", "NOT.THERE"};
  for (size_t i = 0; i < config.areas.size(); i += 7) {
    masks.push_back(config.areas[i].name);
    std::string lower = config.areas[i].name;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    masks.push_back(lower);
  }
  AreaMasks lookup;
  std::vector<uint32_t> found = {99};  // replaced, not added to
  for (const std::string& mask : masks) {
    SCOPED_TRACE(mask);
    lookup.find(mask, found);
    EXPECT_EQ(found, walked(config, mask));
  }
  lookup.find("SAME", found);
  EXPECT_EQ(found, (std::vector<uint32_t>{12, 13, 1500}));
  // The first exact mask of a lookup walks the table instead of the index.
  AreaMasks fresh;
  fresh.find("sAmE", found);
  EXPECT_EQ(found, (std::vector<uint32_t>{12, 13, 1500}));
  fresh.find(config.areas[700].name, found);
  EXPECT_EQ(found, walked(config, config.areas[700].name));
}

}  // namespace
