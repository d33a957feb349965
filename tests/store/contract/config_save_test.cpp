// Saving through the session: a change spread over tables larger than any
// buffer of a store comes out with every other byte as it was, and a save that
// cannot make its new file leaves fastecho.cfg alone and ends with the build's
// exit code for it.
#include "fecfg/fixture.h"
#include "harness/expect.h"
#include "store/config_store.h"
#include "store/contract/store_under_test.h"
#include "store/store_test_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace storetest;

constexpr uint16_t NODE_SIZE = 95 + 64;

// 700 nodes and 900 areas: tables of about 110 and 170 KB, read and written in
// many pieces, whose records straddle the pieces' ends.
fixture::Config large_config() {
  fixture::Config config;
  config.akas = {{2, 5020, 100, 0}};
  config.packers = {"ZIP"};
  config.packer_block_type = expected_packer_block_type();
  config.node_record_size = NODE_SIZE;
  for (uint16_t i = 0; i < 700; ++i) {
    fixture::Node node;
    node.address = {2, 5020, static_cast<uint16_t>(i + 1), 0};
    node.sysop_name = "Sysop " + std::to_string(i);
    node.areas = {static_cast<uint16_t>(i % 500), 3};
    config.nodes.push_back(node);
  }
  for (uint16_t i = 0; i < 900; ++i) {
    fixture::Area area;
    area.name = "AREA." + std::to_string(i);
    area.number = static_cast<uint16_t>(i % 500);
    config.areas.push_back(area);
  }
  return config;
}

class ConfigSave : public StoreTest {};

TEST_F(ConfigSave, ChangesAcrossALargeFile) {
  const std::vector<uint8_t> old = fixture::build(large_config());
  ASSERT_TRUE(load_for_edit(old));

  // The bits of area 3 cleared everywhere, some nodes changed out of order,
  // some removed; some areas changed and some removed.
  const std::vector<uint32_t> changed_nodes = {699, 0, 205, 206, 411, 412};
  const std::vector<uint32_t> changed_areas = {899, 0, 172, 173, 344, 345, 517};
  std::vector<uint8_t> expected = old;
  const size_t node_table = node_table_of(old);
  const size_t area_table = area_table_of(old);
  std::vector<uint8_t> numbers(64, 0);
  numbers[0] = 0x10;
  clear_subscriptions(numbers);
  for (uint32_t i = 0; i < 700; ++i) expected[node_table + i * NODE_SIZE + 95] &= static_cast<uint8_t>(~0x10);
  for (uint32_t i : changed_nodes) {
    uint8_t* node = change_node(i);
    ASSERT_NE(node, nullptr);
    node[20] = static_cast<uint8_t>(i);
    expected[node_table + i * NODE_SIZE + 20] = static_cast<uint8_t>(i);
  }
  for (uint32_t i : changed_areas) {
    uint8_t* area = change_area(i);
    ASSERT_NE(area, nullptr);
    area[AREA - 2] = static_cast<uint8_t>(i);
    expected[area_table + i * AREA + AREA - 2] = static_cast<uint8_t>(i);
  }
  std::vector<bool> doomed_nodes(700, false), doomed_areas(900, false);
  for (uint32_t i = 100; i < 700; i += 97) doomed_nodes[i] = true;
  for (uint32_t i = 1; i < 900; i += 61) doomed_areas[i] = true;
  EXPECT_FALSE(remove_nodes(doomed_nodes).forward_fault.damaged());
  remove_areas(doomed_areas);

  std::vector<uint8_t> nodes_part(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(area_table));
  std::vector<uint8_t> areas_part(expected.begin() + static_cast<std::ptrdiff_t>(area_table), expected.end());
  std::vector<uint8_t> model(nodes_part.begin(), nodes_part.begin() + static_cast<std::ptrdiff_t>(node_table));
  for (uint32_t i = 0; i < 700; ++i)
    if (!doomed_nodes[i])
      model.insert(model.end(), nodes_part.begin() + static_cast<std::ptrdiff_t>(node_table + i * NODE_SIZE),
                   nodes_part.begin() + static_cast<std::ptrdiff_t>(node_table + (i + 1) * NODE_SIZE));
  for (uint32_t i = 0; i < 900; ++i)
    if (!doomed_areas[i])
      model.insert(model.end(), areas_part.begin() + static_cast<std::ptrdiff_t>(i * AREA),
                   areas_part.begin() + static_cast<std::ptrdiff_t>((i + 1) * AREA));
  const auto removed = [](const std::vector<bool>& doomed) {
    return static_cast<uint16_t>(std::count(doomed.begin(), doomed.end(), true));
  };
  put16(model, H_NODE_COUNT, static_cast<uint16_t>(700 - removed(doomed_nodes)));
  put16(model, H_AREA_COUNT, static_cast<uint16_t>(900 - removed(doomed_areas)));

  EXPECT_TRUE(holds_records(model));
  EXPECT_TRUE(expect::bytes_equal(model, saved()));
}

// A fastecho.new that cannot be made (a directory of that name, which no
// cleanup of a left-over file removes) fails the save before fastecho.cfg is
// touched; the small build ends such a save with 1, the in-memory build with 2.
TEST_F(ConfigSave, FailedSaveLeavesTheConfiguration) {
  const std::vector<uint8_t> old = fixture::build(large_config());
  ASSERT_TRUE(load_for_edit(old));
  std::filesystem::create_directory(file_path("fastecho.new"));
  uint8_t* node = change_node(3);
  ASSERT_NE(node, nullptr);
  node[20] = 0xEE;
  std::string err;
  EXPECT_EQ(finish_capturing(err), expected_save_failure());
  const std::string start = "Can't create " + file_path("fastecho.new") + ": ";
  EXPECT_EQ(err.substr(0, start.size()), start);
  EXPECT_EQ(err.substr(err.size() - 2), "!\n");
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_TRUE(expect::bytes_equal(old, read_config()));
  EXPECT_FALSE(std::filesystem::exists(file_path("fastecho.bak")));
  EXPECT_EQ(loaded_config_fd(), -1);
}

}  // namespace
