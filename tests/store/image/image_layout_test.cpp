// Records added and removed before the end of the configuration: the save
// writes the new file from the image's stretches as they lie, and a later read
// of the tables finds them moved into place. Both give the old bytes with the
// records cut out (or the new one put in) and nothing else changed.
#include "fecfg/fixture.h"
#include "harness/expect.h"
#include "platform/platform.h"
#include "store/config_store.h"
#include "store/store_backend.h"
#include "store/store_test_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace storetest;

constexpr uint16_t NODE_SIZE = 95 + 29;  // odd, so strides show

fixture::Config layout_config(size_t nodes, size_t areas) { return numbered_config(nodes, areas, NODE_SIZE); }

// `bytes` with the records of a table at `table` (of `size` bytes each, `count`
// of them) whose entry in `doomed` is set left out.
std::vector<uint8_t> cut_records(const std::vector<uint8_t>& bytes, size_t table, size_t size, size_t count,
                                 const std::vector<bool>& doomed) {
  std::vector<uint8_t> out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(table));
  for (size_t i = 0; i < count; ++i) {
    if (i < doomed.size() && doomed[i]) continue;
    const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(table + i * size);
    out.insert(out.end(), at, at + static_cast<std::ptrdiff_t>(size));
  }
  const auto rest = bytes.begin() + static_cast<std::ptrdiff_t>(table + count * size);
  out.insert(out.end(), rest, bytes.end());
  return out;
}

class ImageLayout : public StoreTest {
 protected:
  // What the store's save writes into a new file now.
  std::vector<uint8_t> written() {
    const std::string file = file_path("written.cfg");
    const int fd = platform::create_exclusive(file.c_str());
    EXPECT_GE(fd, 0);
    if (fd < 0) return {};
    int error = 0;
    EXPECT_EQ(store_write(fd, error), 0) << platform::error_text(error);
    platform::close_file(fd);
    std::vector<uint8_t> bytes;
    {
      std::ifstream in(file, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Windows removes no file that is still open.
    EXPECT_EQ(platform::remove_file(file.c_str()), 0);
    return bytes;
  }
};

TEST_F(ImageLayout, RemovedRecordsAreWrittenAndReadWithoutThem) {
  constexpr size_t NODES = 40;
  constexpr size_t AREAS = 30;
  auto marked = [](size_t count, std::initializer_list<size_t> positions) {
    std::vector<bool> marks(count, false);
    for (size_t at : positions) marks[at] = true;
    return marks;
  };
  std::vector<bool> every_second(NODES, false);
  for (size_t i = 0; i < NODES; i += 2) every_second[i] = true;
  struct Case {
    const char* what;
    bool nodes;
    std::vector<bool> doomed;
  };
  const std::vector<Case> cases = {
      {"one node in the middle", true, marked(NODES, {17})},
      {"the first node and neighbouring ones", true, marked(NODES, {0, 3, 4, 5})},
      {"the last node", true, marked(NODES, {NODES - 1})},
      {"every second node: more stretches than are left waiting", true, every_second},
      {"an area in the middle and the last", false, marked(AREAS, {4, AREAS - 1})},
      {"every area", false, std::vector<bool>(AREAS, true)},
  };
  const std::vector<uint8_t> old = fixture::build(layout_config(NODES, AREAS));
  const size_t node_table = HEADER + get32(old, H_EXTENSION_SIZE);
  const size_t area_table = node_table + NODES * NODE_SIZE;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(load(old));
    size_t removed = 0;
    for (bool d : c.doomed) removed += d ? 1 : 0;
    std::vector<uint8_t> expected;
    if (c.nodes) {
      expected = cut_records(old, node_table, NODE_SIZE, NODES, c.doomed);
      put16(expected, H_NODE_COUNT, static_cast<uint16_t>(NODES - removed));
      EXPECT_FALSE(remove_nodes(c.doomed).forward_fault.damaged());
    } else {
      expected = cut_records(old, area_table, AREA, AREAS, c.doomed);
      put16(expected, H_AREA_COUNT, static_cast<uint16_t>(AREAS - removed));
      remove_areas(c.doomed);
    }
    EXPECT_TRUE(expect::bytes_equal(expected, written()));
    // The first read finds every record where the new file has it.
    EXPECT_TRUE(holds_records(expected));
    EXPECT_TRUE(expect::bytes_equal(expected, written()));
  }
}

TEST_F(ImageLayout, AddedNodeIsWrittenBeforeTheAreasAndReadThere) {
  const std::vector<uint8_t> old = fixture::build(layout_config(3, 4));
  const size_t area_table = HEADER + get32(old, H_EXTENSION_SIZE) + 3 * NODE_SIZE;
  std::vector<uint8_t> expected = old;
  expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(area_table), NODE_SIZE, 0);
  expected[area_table] = 0x11;
  expected[area_table + NODE_SIZE - 1] = 0x22;
  put16(expected, H_NODE_COUNT, 4);

  ASSERT_TRUE(load(old));
  uint8_t* record = append_node();
  ASSERT_NE(record, nullptr);
  record[0] = 0x11;
  record[NODE_SIZE - 1] = 0x22;
  EXPECT_TRUE(expect::bytes_equal(expected, written()));
  // A second record in the same run: the first is in place before it comes.
  uint8_t* second = append_node();
  ASSERT_NE(second, nullptr);
  second[0] = 0x33;
  expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(area_table + NODE_SIZE), NODE_SIZE, 0);
  expected[area_table + NODE_SIZE] = 0x33;
  put16(expected, H_NODE_COUNT, 5);
  EXPECT_TRUE(expect::bytes_equal(expected, written()));
  EXPECT_TRUE(holds_records(expected));
}

TEST_F(ImageLayout, RemovalThenAdditionInOneRun) {
  const std::vector<uint8_t> old = fixture::build(layout_config(5, 3));
  const size_t node_table = HEADER + get32(old, H_EXTENSION_SIZE);
  const std::vector<bool> doomed = {false, true, false, false, false};
  std::vector<uint8_t> expected = cut_records(old, node_table, NODE_SIZE, 5, doomed);
  expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(node_table + 4 * NODE_SIZE), NODE_SIZE, 0);
  put16(expected, H_NODE_COUNT, 5);

  ASSERT_TRUE(load(old));
  EXPECT_FALSE(remove_nodes(doomed).forward_fault.damaged());
  ASSERT_NE(append_node(), nullptr);
  EXPECT_TRUE(expect::bytes_equal(expected, written()));
  EXPECT_TRUE(holds_records(expected));
}

}  // namespace
