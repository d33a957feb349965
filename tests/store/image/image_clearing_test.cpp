// Clearing most area numbers from every node (rmarea '*') waits for the save,
// which writes the node table with the bits cleared; a read or change of a
// node record before it clears them in place. Either way the saved file, and
// every record read meanwhile, are those of a clearing done at once.
#include "fecfg/fixture.h"
#include "harness/expect.h"
#include "store/config_store.h"
#include "store/store_test_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

using namespace storetest;

constexpr uint16_t NODE_SIZE = 95 + 29;  // odd, so strides show
constexpr size_t BITS = NODE_SIZE - 95;
constexpr size_t NODES = 6;
constexpr size_t AREAS = 40;

fixture::Config subscribed_config() {
  fixture::Config config = numbered_config(NODES, AREAS, NODE_SIZE);
  for (size_t n = 0; n < NODES; ++n)
    config.nodes[n].areas = {static_cast<uint16_t>(n), static_cast<uint16_t>(n + 7), 20, 33};
  return config;
}

// The bit of area `number` in its byte: the first number is the byte's top bit.
uint8_t bit_of(uint16_t number) { return static_cast<uint8_t>(0x80u >> (number % 8)); }

// Every number but those in `kept`.
std::vector<uint8_t> all_numbers_but(std::vector<uint16_t> kept) {
  std::vector<uint8_t> numbers(BITS, 0xFF);
  for (uint16_t number : kept) numbers[number / 8] &= static_cast<uint8_t>(~bit_of(number));
  return numbers;
}

// `file` with the area bits of every node cleared.
std::vector<uint8_t> cleared(std::vector<uint8_t> file) {
  const size_t table = node_table_of(file);
  for (size_t n = 0; n < NODES; ++n)
    for (size_t i = 0; i < BITS; ++i) file[table + n * NODE_SIZE + 95 + i] = 0;
  return file;
}

class ImageClearing : public StoreTest {};

TEST_F(ImageClearing, WaitingClearingGivesTheBytesOfOneDoneAtOnce) {
  const std::vector<uint8_t> old = fixture::build(subscribed_config());
  const size_t table = node_table_of(old);
  const size_t areas = area_table_of(old);
  struct Case {
    const char* what;
    std::function<void()> steps;
    std::function<std::vector<uint8_t>()> expected;
  };
  const Case cases[] = {
      {"cleared, then saved", [] { clear_subscriptions(all_numbers_but({})); }, [&] { return cleared(old); }},
      {"two clearings of most numbers add up",
       [] {
         clear_subscriptions(all_numbers_but({20}));
         clear_subscriptions(all_numbers_but({33}));
       },
       [&] { return cleared(old); }},
      {"a clearing of a few numbers after one of most",
       [] {
         clear_subscriptions(all_numbers_but({20, 33}));
         std::vector<uint8_t> few(BITS, 0);
         few[20 / 8] = bit_of(20);
         clear_subscriptions(few);
       },
       [&] {
         std::vector<uint8_t> file = cleared(old);
         for (size_t n = 0; n < NODES; ++n) file[table + n * NODE_SIZE + 95 + 33 / 8] = bit_of(33);
         return file;
       }},
      {"a node read and changed after the clearing",
       [&] {
         clear_subscriptions(all_numbers_but({}));
         const uint8_t* read = node_record(2);
         ASSERT_NE(read, nullptr);
         EXPECT_EQ(read[95 + 20 / 8], 0);
         uint8_t* changed = change_node(2);
         ASSERT_NE(changed, nullptr);
         changed[95] = 0x80;
       },
       [&] {
         std::vector<uint8_t> file = cleared(old);
         file[table + 2 * NODE_SIZE + 95] = 0x80;
         return file;
       }},
      {"every area removed as well",
       [] {
         clear_subscriptions(all_numbers_but({}));
         remove_areas(std::vector<bool>(AREAS, true));
       },
       [&] {
         std::vector<uint8_t> file = cleared(old);
         put16(file, H_AREA_COUNT, 0);
         file.resize(areas);
         return file;
       }},
      {"a node appended after the clearing",
       [] {
         clear_subscriptions(all_numbers_but({}));
         ASSERT_NE(append_node(), nullptr);
       },
       [&] {
         std::vector<uint8_t> file = cleared(old);
         file.insert(file.begin() + static_cast<std::ptrdiff_t>(areas), NODE_SIZE, 0);
         put16(file, H_NODE_COUNT, NODES + 1);
         return file;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(load_for_edit(old));
    c.steps();
    EXPECT_TRUE(config_changed());
    EXPECT_TRUE(expect::bytes_equal(c.expected(), saved()));
  }
}

// A clearing of numbers no node has leaves the configuration unchanged.
TEST_F(ImageClearing, NothingToClearIsNoChange) {
  ASSERT_TRUE(load_for_edit(fixture::build(subscribed_config())));
  clear_subscriptions(all_numbers_but({0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 20, 33}));
  EXPECT_FALSE(config_changed());
}

}  // namespace
