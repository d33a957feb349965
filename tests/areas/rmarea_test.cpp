// rmarea through the real binary: which areas go, the messages, the nodes' bits and the file afterwards.
#include "areas/area_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace areatest;

namespace {

fixture::Area typed_area(std::string name, uint16_t number, uint8_t type) {
  fixture::Area area = make_area(std::move(name), number);
  area.type = type;
  return area;
}

fixture::Config rmarea_config(const CommandDir& dir) {
  fixture::Config config = base_config(dir);
  config.nodes = {make_node(addr(2, 5020, 15), {0, 1, 3, 5, 9}), make_node(addr(2, 5020, 16), {5}),
                  make_node(addr(2, 5020, 17)), make_node(addr(2, 5020, 18), {2, 9, 511})};
  config.areas = {typed_area("BAD", 1, 3),    // 0
                  make_area("ECHO.A", 5),     // 1
                  typed_area("DUPES", 2, 4),  // 2
                  make_area("ECHO.B", 9),     // 3
                  make_area("OTHER", 0),      // 4
                  make_area("ECHO.C", 3)};    // 5
  return config;
}

// The old file with the doomed records cut out (the ones behind them move down
// unchanged), the count lowered, and the bits of `numbers` cleared in every node.
std::vector<uint8_t> without_areas(const std::vector<uint8_t>& old_bytes, const std::set<size_t>& doomed,
                                   const std::set<uint16_t>& numbers) {
  const size_t count = u16_at(old_bytes, 8);
  std::vector<uint8_t> bytes(old_bytes.begin(), old_bytes.begin() + static_cast<long>(area_offset(old_bytes, 0)));
  for (size_t i = 0; i < count; ++i) {
    if (doomed.count(i)) continue;
    const auto begin = old_bytes.begin() + static_cast<long>(area_offset(old_bytes, i));
    bytes.insert(bytes.end(), begin, begin + static_cast<long>(AREA_SIZE));
  }
  put_u16_at(bytes, 8, static_cast<uint16_t>(count - doomed.size()));
  for (size_t n = 0; n < u16_at(old_bytes, 6); ++n)
    for (uint16_t number : numbers) {
      uint8_t& byte = bytes.at(node_offset(old_bytes, n) + 95 + number / 8);
      byte = static_cast<uint8_t>(byte & ~(0x80 >> (number % 8)));
    }
  return bytes;
}

// Areas by index, and the numbers they hold in rmarea_config.
const uint16_t NUMBER_OF[] = {1, 5, 2, 9, 0, 3};

struct Case {
  std::vector<std::string> masks;
  std::string out;
  std::string err;
  std::set<size_t> doomed;  // empty: nothing saved, "No changes made"
};

TEST(Rmarea, MasksMessagesAndFile) {
  const std::string refusals = "Can't delete BAD, it's badmailboard\nCan't delete DUPES, it's dupeboard\n";
  const std::string everything =
      "Can't delete BAD, it's badmailboard\nArea ECHO.A removed\nCan't delete DUPES, it's dupeboard\n"
      "Area ECHO.B removed\nArea OTHER removed\nArea ECHO.C removed\n";
  const Case cases[] = {
      {{"*"}, everything, "", {1, 3, 4, 5}},
      {{"all"}, everything, "", {1, 3, 4, 5}},
      {{"ALL"}, everything, "", {1, 3, 4, 5}},
      {{"echo.a"}, "Area ECHO.A removed\n", "", {1}},
      {{"ECHO.C"}, "Area ECHO.C removed\n", "", {5}},  // the last record: nothing moves
      {{"ECHO.?"}, "Area ECHO.A removed\nArea ECHO.B removed\nArea ECHO.C removed\n", "", {1, 3, 5}},
      // Masks one after the other, each on the table the earlier ones left.
      {{"OTHER", "ECHO.*"}, "Area OTHER removed\nArea ECHO.A removed\nArea ECHO.B removed\nArea ECHO.C removed\n",
       "", {1, 3, 4, 5}},
      {{"ECHO.A", "ECHO.A"}, "Area ECHO.A removed\n", "No such group ECHO.A\n", {1}},
      {{"ECHO.*", "ECHO.B", "OTHER"}, "Area ECHO.A removed\nArea ECHO.B removed\nArea ECHO.C removed\nArea OTHER removed\n",
       "No such group ECHO.B\n", {1, 3, 4, 5}},
      // A refused board counts as a match, also when a mask comes back to it.
      {{"*", "*"}, everything + refusals, "", {1, 3, 4, 5}},
      {{"all", "all"}, everything + refusals, "", {1, 3, 4, 5}},
      {{"DUPES"}, "Can't delete DUPES, it's dupeboard\nNo changes made\n", "", {}},
      {{"BAD", "D*"}, refusals + "No changes made\n", "", {}},
      {{"NONE"}, "No changes made\n", "No such group NONE\n", {}},
      {{"NONE", "ECHO.B", "x*"}, "Area ECHO.B removed\n", "No such group NONE\nNo such group x*\n", {3}},
      // Masks from a list file, mixed with words.
      {{"@list", "ECHO.A"}, "Area ECHO.B removed\nArea OTHER removed\nArea ECHO.A removed\n", "", {1, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.masks));
    CommandDir dir;
    dir.write_text("list", "ECHO.B\n\nOTHER\n");
    const std::vector<uint8_t> old_bytes = install(dir, rmarea_config(dir));
    expect_output(dir.run(words("rmarea", c.masks)), c.out, c.err, 0);
    if (c.doomed.empty()) {
      expect_untouched(dir, old_bytes);
    } else {
      std::set<uint16_t> numbers;
      for (size_t i : c.doomed) numbers.insert(NUMBER_OF[i]);
      expect_saved(dir, old_bytes, without_areas(old_bytes, c.doomed, numbers));
    }
  }
}

// A removed area's number is free again, and its bit is clear in every node, so
// the next addarea hands it out to an area without subscribers.
TEST(Rmarea, NumberReusedWithoutSubscribers) {
  CommandDir dir;
  const std::vector<uint8_t> old_bytes = install(dir, rmarea_config(dir));
  expect_output(dir.run({"rmarea", "OTHER"}), "Area OTHER removed\n", "", 0);
  const std::vector<uint8_t> removed = without_areas(old_bytes, {4}, {0});
  expect_saved(dir, old_bytes, removed);

  expect_output(dir.run({"addarea", "NEW", "New area", "A", "echomail", "passthru"}), "", "", 0);
  const std::vector<uint8_t> added = dir.config();
  ASSERT_EQ(u16_at(added, 8), 6);
  EXPECT_EQ(u16_at(added, area_offset(added, 5) + 54), 0);
  for (size_t n = 0; n < 4; ++n) EXPECT_EQ(added.at(node_offset(added, n) + 95) & 0x80, 0) << "node " << n;
}

// A table with only removable areas: the second "all" finds nothing and names "*".
TEST(Rmarea, AllOnAnEmptiedTable) {
  CommandDir dir;
  fixture::Config config = base_config(dir);
  config.areas = {make_area("A", 0), make_area("B", 1)};
  const std::vector<uint8_t> old_bytes = install(dir, config);
  expect_output(dir.run({"rmarea", "all", "ALL"}), "Area A removed\nArea B removed\n", "No such group *\n", 0);
  expect_saved(dir, old_bytes, without_areas(old_bytes, {0, 1}, {}));

  CommandDir empty;
  fixture::Config none = base_config(empty);
  const std::vector<uint8_t> empty_bytes = install(empty, none);
  expect_output(empty.run({"rmarea", "all"}), "No changes made\n", "No such group *\n", 0);
  expect_untouched(empty, empty_bytes);
}

// Numbers that a damaged file gives no bit: the records go, and no byte outside
// the node records' area bits is touched (the nodes have 16 bits, max_areas 12).
TEST(Rmarea, NumbersWithoutBits) {
  CommandDir dir;
  fixture::Config config = base_config(dir);
  config.max_areas = 12;
  config.node_record_size = 95 + 2;
  config.nodes = {make_node(addr(2, 5020, 15), {3, 14, 15}), make_node(addr(2, 5020, 16), {3, 14})};
  config.areas = {make_area("LOW", 3), make_area("HIGH", 14), make_area("BEYOND", 100), make_area("LAST", 65535)};
  const std::vector<uint8_t> old_bytes = install(dir, config);
  expect_output(dir.run({"rmarea", "*"}),
                "Area LOW removed\nArea HIGH removed\nArea BEYOND removed\nArea LAST removed\n", "", 0);
  // Bit 3 is cleared; 14 lies at or above max_areas, so it is no area's bit.
  expect_saved(dir, old_bytes, without_areas(old_bytes, {0, 1, 2, 3}, {3}));
}

TEST(Rmarea, StoreFailuresPassedOn) {
  expect_store_failures_passed_on(rmarea_config, {"rmarea", "ECHO.A"}, "Area ECHO.A removed\n");
}

}  // namespace
