// Operations repeated and interleaved in one run, as a batch of commands does
// them on one loaded configuration: every step goes to the store and to a
// model of the file (the fixture writer's bytes, cut into its tables), the
// store's reads are compared with the model after every step, and the saved
// file with the model at the end.
#include "fecfg/fixture.h"
#include "harness/expect.h"
#include "store/config_store.h"
#include "store/contract/store_under_test.h"
#include "store/store_test_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace storetest;

constexpr uint16_t NODE_SIZE = 95 + 3;  // area numbers 0 to 23
constexpr size_t NODE_BITS = 95;

// The file as its tables: everything before the node table, then the records.
struct Tables {
  std::vector<uint8_t> prefix;
  std::vector<std::vector<uint8_t>> nodes, areas;

  static Tables of(const std::vector<uint8_t>& file) {
    Tables t;
    const size_t node_table = node_table_of(file);
    t.prefix.assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(node_table));
    for (size_t i = 0; i < get16(file, H_NODE_COUNT); ++i) t.nodes.push_back(slice(file, node_table + i * NODE_SIZE, NODE_SIZE));
    for (size_t i = 0; i < get16(file, H_AREA_COUNT); ++i) t.areas.push_back(slice(file, area_table_of(file) + i * AREA, AREA));
    return t;
  }
  std::vector<uint8_t> file() const {
    std::vector<uint8_t> out = prefix;
    put16(out, H_NODE_COUNT, static_cast<uint16_t>(nodes.size()));
    put16(out, H_AREA_COUNT, static_cast<uint16_t>(areas.size()));
    for (const auto& record : nodes) out.insert(out.end(), record.begin(), record.end());
    for (const auto& record : areas) out.insert(out.end(), record.begin(), record.end());
    return out;
  }
  static std::vector<uint8_t> slice(const std::vector<uint8_t>& bytes, size_t at, size_t length) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + length)};
  }
};

enum class Op {
  append_node,   // a new node, its byte 20 set to `value`
  append_area,   // a new area, its byte 188 set to `value`
  change_node,   // node `index`: byte 21 set to `value`
  change_area,   // area `index`: byte 187 set to `value`
  subscribe,     // node `index`: the bit of area number `value` set
  clear,         // the bit of area number `value` cleared in every node
  remove_node,   // node `index` removed
  remove_area,   // area `index` removed
  edit_area,     // edit_areas on area `index`: byte 2 set to `value`
  edit_all,      // edit_areas on every area: byte 3 raised by `value`
};

struct Step {
  Op op;
  uint32_t index;
  uint8_t value;
};

std::vector<bool> only(size_t count, uint32_t index) {
  std::vector<bool> marks(count, false);
  marks.at(index) = true;
  return marks;
}

// Applies `step` to the store and to the model.
void apply(const Step& step, Tables& model) {
  const uint8_t value = step.value;
  const uint32_t at = step.index;
  switch (step.op) {
    case Op::append_node: {
      uint8_t* record = append_node();
      ASSERT_NE(record, nullptr);
      record[20] = value;
      model.nodes.emplace_back(NODE_SIZE, uint8_t{0});
      model.nodes.back()[20] = value;
      break;
    }
    case Op::append_area: {
      uint8_t* record = append_area();
      ASSERT_NE(record, nullptr);
      record[AREA - 2] = value;
      model.areas.emplace_back(AREA, uint8_t{0});
      model.areas.back()[AREA - 2] = value;
      break;
    }
    case Op::change_node: {
      uint8_t* record = change_node(at);
      ASSERT_NE(record, nullptr);
      record[21] = value;
      model.nodes.at(at)[21] = value;
      break;
    }
    case Op::change_area: {
      uint8_t* record = change_area(at);
      ASSERT_NE(record, nullptr);
      record[AREA - 3] = value;
      model.areas.at(at)[AREA - 3] = value;
      break;
    }
    case Op::subscribe: {
      uint8_t* record = change_node(at);
      ASSERT_NE(record, nullptr);
      const uint8_t bit = static_cast<uint8_t>(1u << (value % 8));
      record[NODE_BITS + value / 8] |= bit;
      model.nodes.at(at)[NODE_BITS + value / 8] |= bit;
      break;
    }
    case Op::clear: {
      std::vector<uint8_t> numbers(NODE_SIZE - NODE_BITS, 0);
      const uint8_t bit = static_cast<uint8_t>(1u << (value % 8));
      numbers.at(value / 8) = bit;
      clear_subscriptions(numbers);
      for (auto& record : model.nodes) record[NODE_BITS + value / 8] &= static_cast<uint8_t>(~bit);
      break;
    }
    case Op::remove_node: {
      const NodeRemoval removal = remove_nodes(only(model.nodes.size(), at));
      EXPECT_FALSE(removal.forward_fault.damaged());
      EXPECT_FALSE(removal.group_fault.damaged());
      model.nodes.erase(model.nodes.begin() + at);
      break;
    }
    case Op::remove_area:
      remove_areas(only(model.areas.size(), at));
      model.areas.erase(model.areas.begin() + at);
      break;
    case Op::edit_area:
      edit_areas(only(model.areas.size(), at), [value](uint8_t* record) { record[2] = value; });
      model.areas.at(at)[2] = value;
      break;
    case Op::edit_all:
      edit_areas(std::vector<bool>(model.areas.size(), true),
                 [value](uint8_t* record) { record[3] = static_cast<uint8_t>(record[3] + value); });
      for (auto& record : model.areas) record[3] = static_cast<uint8_t>(record[3] + value);
      break;
  }
}

class ConfigRepeat : public StoreTest {};

TEST_F(ConfigRepeat, RepeatedAndInterleavedOperationsAddUp) {
  fixture::Config config = numbered_config(4, 5, NODE_SIZE);
  config.packer_block_type = expected_packer_block_type();
  config.nodes[0].areas = {1, 3};
  config.nodes[1].areas = {3, 4};
  config.nodes[3].areas = {1, 4, 17};
  const std::vector<uint8_t> old = fixture::build(config);

  using enum Op;
  struct Case {
    const char* what;
    std::vector<Step> steps;
  } const cases[] = {
      {"append twice", {{append_node, 0, 1}, {append_node, 0, 2}, {append_area, 0, 3}, {append_area, 0, 4}}},
      {"the same record changed twice", {{change_node, 2, 1}, {change_node, 2, 2}, {change_area, 4, 3}, {change_area, 4, 4}}},
      {"appended records changed and edited",
       {{append_node, 0, 1}, {change_node, 4, 5}, {subscribe, 4, 9}, {append_area, 0, 7}, {change_area, 5, 8},
        {edit_area, 5, 9}, {edit_all, 0, 1}}},
      {"remove twice", {{remove_node, 1, 0}, {remove_node, 1, 0}, {remove_area, 0, 0}, {remove_area, 2, 0}}},
      {"removed below, changed above", {{remove_node, 0, 0}, {change_node, 0, 6}, {remove_area, 1, 0}, {change_area, 1, 6}}},
      {"appended records removed", {{append_node, 0, 1}, {append_node, 0, 2}, {remove_node, 4, 0}, {append_area, 0, 3},
                                    {remove_area, 5, 0}, {remove_node, 0, 0}}},
      {"edits add up, a change between them",
       {{edit_area, 1, 1}, {change_area, 1, 2}, {edit_area, 1, 3}, {edit_all, 0, 5}, {edit_all, 0, 6}}},
      {"an edit, then a removal before the edited record",
       {{edit_area, 3, 7}, {remove_area, 0, 0}, {edit_area, 2, 8}, {edit_all, 0, 1}}},
      {"a bit set again after its clearing stays",
       {{clear, 0, 1}, {subscribe, 0, 1}, {clear, 0, 3}, {subscribe, 1, 4}, {clear, 0, 17}, {subscribe, 2, 1}}},
      {"clearings add up around changes and removals",
       {{clear, 0, 4}, {change_node, 3, 2}, {remove_node, 0, 0}, {clear, 0, 17}, {append_node, 0, 9},
        {subscribe, 3, 3}, {clear, 0, 1}}},
      {"everything in turn",
       {{append_node, 0, 1}, {remove_node, 1, 0}, {change_node, 3, 2}, {append_area, 0, 3}, {edit_area, 5, 4},
        {remove_area, 2, 0}, {clear, 0, 3}, {append_node, 0, 5}, {remove_node, 3, 0}, {edit_all, 0, 2},
        {change_area, 0, 6}, {subscribe, 3, 3}, {remove_area, 4, 0}, {append_area, 0, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(load_for_edit(old));
    Tables model = Tables::of(old);
    for (size_t k = 0; k < c.steps.size(); ++k) {
      SCOPED_TRACE("step " + std::to_string(k + 1));
      apply(c.steps[k], model);
      ASSERT_TRUE(holds_records(model.file()));
    }
    EXPECT_TRUE(expect::bytes_equal(model.file(), saved()));
    write_config(old);
  }
}

}  // namespace
