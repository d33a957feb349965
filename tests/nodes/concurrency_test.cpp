// Several editing runs started at the same moment: FastEcho's busy semaphore
// serialises them, and each one works on the file the one before it saved.
#include "nodes/node_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace nodetest;

namespace {

constexpr int RUNS = 6;

RunOptions quick_seconds() {
  RunOptions options;
  options.second_ms = 10;
  return options;
}

// All runs change the same node record. A run that loaded the file before another one saved, and
// saved after it, would wipe out the other's area, so the final file must hold all six.
TEST(NodeConcurrency, ParallelSubscribesAllLand) {
  CommandDir dir;
  fixture::Config config = base_config(dir);
  config.nodes = {make_node(addr(7, 4321, 15), "Ann"), make_node(addr(7, 4321, 20), "Bob")};
  std::vector<std::vector<std::string>> commands;
  std::vector<uint16_t> numbers;
  for (int i = 0; i < RUNS; ++i) {
    const std::string name = "AREA." + std::to_string(i);
    // Gives 3, 10, 17, 24, 31 and 38, so the new bits lie in several bytes of the node's area
    // bits.
    const uint16_t number = static_cast<uint16_t>(3 + 7 * i);
    config.areas.push_back(make_area(name, number));
    commands.push_back({"subscribe", "15", name});
    numbers.push_back(number);
  }
  install(dir, config);

  const std::vector<RunResult> results = run_parallel(dir, commands, quick_seconds());
  ASSERT_EQ(results.size(), static_cast<size_t>(RUNS));
  for (int i = 0; i < RUNS; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[static_cast<size_t>(i)].exit_code, 0) << results[static_cast<size_t>(i)].err;
    EXPECT_EQ(results[static_cast<size_t>(i)].out, "15 subscribed to AREA." + std::to_string(i) + "\n");
  }
  // Subscriptions are single bits, so the order in which the runs landed leaves no trace and the
  // whole file can be compared.
  config.nodes[0].areas = numbers;
  EXPECT_TRUE(same_bytes(dir.config(), fixture::build(config)));
  expect_clean_directory(dir);
}

TEST(NodeConcurrency, ParallelAddnodesAllLand) {
  CommandDir dir;
  fixture::Config config = base_config(dir);
  config.nodes = {make_node(addr(7, 4321, 15), "Ann")};
  config.areas = {make_area("ECHO.ONE", 0)};
  const std::vector<uint8_t> old_bytes = install(dir, config);
  std::vector<std::vector<std::string>> commands;
  // The node number and the sysop name both carry i, so a record can be matched to the run that
  // wrote it.
  for (int i = 0; i < RUNS; ++i)
    commands.push_back({"addnode", std::to_string(100 + i), "Sysop " + std::to_string(i), "pw", "", "", "1"});

  const std::vector<RunResult> results = run_parallel(dir, commands, quick_seconds());
  ASSERT_EQ(results.size(), static_cast<size_t>(RUNS));
  for (const RunResult& result : results) {
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "");
  }

  // The runs may land in any order; each added exactly its own record behind
  // the old ones, and the area table moved up unchanged.
  const std::vector<uint8_t> bytes = dir.config();
  // The node count is at offset 6: one old node and six new ones make 7.
  ASSERT_EQ(u16_at(bytes, 6), 1 + RUNS);
  const size_t size = RECORD_SIZE;
  // Must hold before the ranges below are compared, as they rely on the file having grown by
  // exactly six records.
  ASSERT_EQ(bytes.size(), old_bytes.size() + RUNS * size);
  // The offset of the node after the last one is where the node table ends: index 1 in the old
  // file, index 7 in the new one.
  EXPECT_TRUE(std::equal(old_bytes.begin() + static_cast<long>(node_offset(old_bytes, 1)), old_bytes.end(),
                         bytes.begin() + static_cast<long>(node_offset(bytes, 1 + RUNS))))
      << "area table";
  EXPECT_TRUE(std::equal(old_bytes.begin() + static_cast<long>(node_offset(old_bytes, 0)),
                         old_bytes.begin() + static_cast<long>(node_offset(old_bytes, 1)),
                         bytes.begin() + static_cast<long>(node_offset(bytes, 0))))
      << "the old node";
  std::set<uint16_t> seen;
  for (int i = 1; i <= RUNS; ++i) {
    const size_t at = node_offset(bytes, static_cast<size_t>(i));
    // The node number is at offset 4 of the record, and 100 less gives the run, so 103 belongs to
    // run 3.
    const uint16_t node = u16_at(bytes, at + 4);
    const int run = node - 100;
    ASSERT_TRUE(run >= 0 && run < RUNS) << "node " << node;
    seen.insert(node);
    fixture::Node expected;
    expected.zero_filled = true;
    expected.address = addr(7, 4321, node);
    expected.arc_dest = expected.address;
    expected.flags = 0x02;
    expected.password = "PW";
    expected.sysop_name = "Sysop " + std::to_string(run);
    expected.security_level = 1;
    const std::vector<uint8_t> record(bytes.begin() + static_cast<long>(at),
                                      bytes.begin() + static_cast<long>(at + size));
    EXPECT_TRUE(same_bytes(record, fixture::node_bytes(expected, RECORD_SIZE, at))) << "node " << node;
  }
  // The numbers are already known to lie in 100 to 105, so six different ones mean that each run
  // landed once. A double would make the set smaller.
  EXPECT_EQ(seen.size(), static_cast<size_t>(RUNS));
  expect_clean_directory(dir);
}

}  // namespace
