// The reader of whole configurations for diff: the files it refuses, and what
// the message says is wrong with each.
#include "diff/config_file.h"

#include "fecfg/fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The smallest file the tests build on: one AKA, one packer, one node and one area. Cases that
// expect a fixed length or offset depend on this content, so adding a record here shifts those
// numbers.
fixture::Config small_config() {
  fixture::Config config;
  config.akas = {{7, 4321, 10, 0}};
  config.packers = {"ZIP"};
  fixture::Node node;
  node.address = {7, 4321, 15, 0};
  config.nodes = {node};
  fixture::Area area;
  area.name = "ECHO.ONE";
  config.areas = {area};
  return config;
}

// Returns the reader's message, which is empty when every part was placed. The ConfigFile only
// views the caller's bytes, so nothing but the string leaves this function.
std::string placed(const std::vector<uint8_t>& bytes) {
  ConfigFile file;
  file.bytes = std::span<const uint8_t>(bytes);
  return place_config_parts(file);
}

// Messages are compared whole, so each case must stay valid in every respect that the reader
// checks before the fault it is after.
TEST(DiffConfigFile, RefusesDamagedFiles) {
  struct Case {
    const char* what;
    std::function<void(fixture::Config&)> change;
    std::function<void(std::vector<uint8_t>&)> damage;
    std::string wrong;
  };
  // The two extension cases shrink the declared area and cut the bytes to match, so that the
  // length check passes and the walk over the blocks is reached. An AKA block with one address
  // takes 6 + 42 = 48 bytes, so the next head starts at 4644 + 48 = 4692 with only 4 of its 6
  // bytes inside an area of 52. Likewise, 6 + 3 bytes do not fit in 8.
  const Case cases[] = {
      {"shorter than the header", nullptr, [](std::vector<uint8_t>& b) { b.resize(4643); },
       "shorter than its 4644-byte header"},
      {"another revision", [](fixture::Config& c) { c.revision = 5; }, nullptr, "revision 5, not 6"},
      {"a byte too many", nullptr, [](std::vector<uint8_t>& b) { b.push_back(0); }, "length 5122, expected 5121"},
      {"a node record too small", [](fixture::Config& c) { c.nodes.clear(); c.node_record_size = 94; }, nullptr,
       "node record size 94 is below 95"},
      {"area records of another size", [](fixture::Config& c) { c.areas.clear(); c.area_record_size = 180; }, nullptr,
       "area record size 180 is not 190"},
      {"a block head past the extension area",
       [](fixture::Config& c) { c.blocks = {fixture::aka_block(c.akas), fixture::Block{9, {1, 2}}}; c.nodes.clear(); c.areas.clear(); c.extension_size = 52; },
       [](std::vector<uint8_t>& b) { b.resize(4644 + 52); }, "extension block head at offset 4692 runs past the extension area"},
      {"a block's data past the extension area",
       [](fixture::Config& c) { c.blocks = {fixture::Block{9, {1, 2, 3}}, fixture::aka_block(c.akas)}; c.nodes.clear(); c.areas.clear(); c.extension_size = 8; },
       [](std::vector<uint8_t>& b) { b.resize(4644 + 8); }, "extension block at offset 4644 (type 9, 3 bytes) runs past the extension area"},
      {"no AKA block", [](fixture::Config& c) { c.blocks = {fixture::packer_block({"ZIP"})}; }, nullptr, "no AKA block"},
      {"an AKA block without an address", [](fixture::Config& c) { c.blocks = {fixture::Block{7, std::vector<uint8_t>(41)}}; },
       nullptr, "AKA block of 41 bytes holds no address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh configuration for each case keeps one case's change out of the next.
    fixture::Config config = small_config();
    // A change goes in before the build, damage after it on the finished bytes; a nullptr gives an
    // empty function, which must not be called.
    if (c.change) c.change(config);
    std::vector<uint8_t> bytes = fixture::build(config);
    if (c.damage) c.damage(bytes);
    EXPECT_EQ(placed(bytes), c.wrong);
  }
}

TEST(DiffConfigFile, PlacesTheTablesAndBlocks) {
  fixture::Config config = small_config();
  fixture::Block dos = fixture::packer_block({"ARJ", "RAR"}, fixture::DOS_PACKER_BLOCK_TYPE);
  dos.data.resize(dos.data.size() + 10);  // a part of an entry is no entry
  config.blocks = {fixture::aka_block({{7, 4321, 10, 0}, {7, 4321, 11, 0}}), fixture::packer_block({"ZIP"}), dos,
                   fixture::Block{0x55, {9}}};
  config.aka_count = 1;  // the second AKA is room, not in use
  const std::vector<uint8_t> bytes = fixture::build(config);
  ConfigFile file;
  file.bytes = std::span<const uint8_t>(bytes);
  // The checks below read through the placed tables, so a refusal has to end the test here.
  ASSERT_EQ(place_config_parts(file), "");
  // The block of type 0x55 counts too: an unfamiliar type is kept, not refused.
  EXPECT_EQ(file.blocks.size(), 4u);
  // One 42-byte entry, though the block holds two: the header's count limits the table.
  EXPECT_EQ(file.akas.size(), 42u);
  EXPECT_EQ(file.packers.size(), 74u);
  // Two entries of 74 bytes; the 10 bytes left over are not part of the table.
  EXPECT_EQ(file.dos_packers.size(), 148u);
  EXPECT_EQ(file.node_count, 1u);
  EXPECT_EQ(file.area_count, 1u);
  EXPECT_EQ(file.node(0)[2], 0xE1);  // 4321 = 0x10E1: the net of the first node
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.area(0))), "ECHO.ONE");
}

}  // namespace
