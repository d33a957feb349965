// check area: prints everything the configuration holds about the areas that match name masks.
#include "areas/area_commands.h"

#include "addr/bitset.h"
#include "areas/area_report.h"
#include "args/mask_cursor.h"
#include "base/ascii.h"
#include "base/bytes.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "lookup/area_masks.h"
#include "store/area_layout.h"
#include "store/config_store.h"
#include "store/node_layout.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

constexpr uint32_t NOT_IN_BATCH = UINT32_MAX;

// The subscribers of many areas, gathered by passes over the node table rather
// than one walk over all nodes per area. Lists are kept in node-table order.
class SubscriberGather {
 public:
  explicit SubscriberGather(AreaReport& report) : report_(report) {}

  void report(const std::vector<uint32_t>& areas) {
    const size_t bit_bytes = area_bit_bytes();
    numbers_ = 0;
    // The areas' numbers are read once, in one walk over their records.
    area_numbers_.clear();
    for (uint32_t position : areas) {
      const uint16_t number = get_u16(area_record(position) + AREA_NUMBER);
      area_numbers_.push_back(number);
      if (bit_fits(bit_bytes, number)) numbers_ = std::max<uint32_t>(numbers_, number + 1u);
    }
    count_.assign(numbers_, 0);
    begin_.assign(numbers_, NOT_IN_BATCH);
    fill_.assign(numbers_, 0);
    std::vector<uint8_t> wanted(numbers_, 0);
    for (uint16_t number : area_numbers_)
      if (number < numbers_) wanted[number] = 1;
    const uint32_t nodes = node_count();
    // The counting pass also writes down what it can of the nodes, within a
    // quarter of what the store can spare: every node's address, where they
    // fit in that, so that a list needs only the nodes' table positions (five
    // times as many to a batch as with an address each); and where the
    // addresses leave at least half of it, each node's wanted numbers while
    // they fit too, so that the lists are gathered from these notes without a
    // second pass over the nodes' area bits (which costs as much as this one).
    const size_t notes_cap = gathering_room(Gathering::node_notes);
    const size_t address_bytes = size_t{nodes} * sizeof(FtnAddress);
    notes_ = NodeNotes{};
    notes_.have_addresses = address_bytes <= notes_cap;
    notes_.have_numbers = address_bytes <= notes_cap / 2;
    // All the room is taken at once: a vector grown by doubling would hold
    // its old and its new room at once, past the share.
    if (notes_.have_addresses) notes_.addresses.reserve(nodes);
    if (notes_.have_numbers) {
      notes_.ends.reserve(nodes);
      notes_.numbers.reserve((notes_cap - notes_.bytes()) / sizeof(uint16_t));
    }
    for (uint32_t i = 0; i < nodes; ++i) {
      const uint8_t* node = node_record(i);
      for_each_set_bit(node + NODE_AREA_BITS, bit_bytes, numbers_, [&](uint32_t number) {
        if (!wanted[number]) return;
        ++count_[number];
        if (!notes_.have_numbers) return;
        if (notes_.numbers.size() == notes_.numbers.capacity()) {
          // More than the share holds: the lists come from passes over the nodes.
          notes_.have_numbers = false;
          notes_.numbers = {};
          notes_.ends = {};
          return;
        }
        notes_.numbers.push_back(static_cast<uint16_t>(number));
      });
      if (!notes_.have_addresses) continue;
      notes_.addresses.push_back(read_address(node + NODE_ADDRESS));
      if (notes_.have_numbers) notes_.ends.push_back(static_cast<uint32_t>(notes_.numbers.size()));
    }

    // Subscribers are held for a batch of areas at a time, so that a file where
    // every node has every area never needs a list of all pairs at once. A batch
    // holds three quarters of what the store can spare, less the notes, the
    // rest going to the subscribers' address texts (for the in-memory store of
    // a file it holds whole, three eighths of the bytes of the nodes' area
    // bits, so each further pass over those bits is paid for by the lines it
    // prints).
    const size_t lists_budget = gathering_room(Gathering::subscriber_lists) - std::min(notes_.bytes(), notes_cap);
    const size_t entry_bytes = sizeof(uint16_t) + (notes_.have_addresses ? 0 : sizeof(FtnAddress));
    const size_t cap = std::max<size_t>(size_t{1} << 12, lists_budget / entry_bytes);
    // The lists' room is taken once: grown batch by batch, a vector would hold
    // its old and its doubled room at once, up to three times the budget.
    size_t pairs = 0;
    for (uint32_t number = 0; number < numbers_; ++number)
      if (wanted[number]) pairs += count_[number];
    list_nodes_.clear();
    list_addresses_.clear();
    list_nodes_.reserve(std::min(cap, pairs));
    if (!notes_.have_addresses) list_addresses_.reserve(std::min(cap, pairs));
    size_t first = 0;
    while (first < areas.size()) {
      size_t held = 0;
      size_t last = first;
      batch_numbers_.clear();
      for (; last < areas.size(); ++last) {
        const uint16_t number = area_numbers_[last];
        if (number >= numbers_ || begin_[number] != NOT_IN_BATCH) continue;
        if (last > first && held + count_[number] > cap) break;
        begin_[number] = static_cast<uint32_t>(held);
        fill_[number] = static_cast<uint32_t>(held);
        held += count_[number];
        batch_numbers_.push_back(number);
      }
      report_batch(areas, first, last, held);
      first = last;
    }
  }

 private:
  void report_batch(const std::vector<uint32_t>& areas, size_t first, size_t last, size_t held) {
    list_nodes_.resize(held);
    list_addresses_.resize(notes_.have_addresses ? 0 : held);
    // A node's place on a list; its address too where the notes do not hold it.
    auto add = [&](uint32_t number, uint32_t node_position, const uint8_t* node) {
      const uint32_t at = fill_[number]++;
      list_nodes_[at] = static_cast<uint16_t>(node_position);
      if (!notes_.have_addresses) list_addresses_[at] = read_address(node + NODE_ADDRESS);
    };
    const uint32_t nodes = node_count();
    // A scan reads every byte of every node's bits below numbers_, whatever
    // the batch holds; testing the batch's own numbers costs one bit test for
    // each. Where the lists need many batches (the small build, or nodes that
    // carry most areas), a batch has fewer numbers than the scan has bytes, and
    // the tests are the cheaper walk.
    const size_t scanned = std::min(area_bit_bytes(), (static_cast<size_t>(numbers_) + 7) / 8);
    if (notes_.have_numbers) {
      uint32_t k = 0;
      for (uint32_t i = 0; i < nodes; ++i)
        for (; k < notes_.ends[i]; ++k) {
          const uint16_t number = notes_.numbers[k];
          if (begin_[number] != NOT_IN_BATCH) add(number, i, nullptr);
        }
    } else if (batch_numbers_.size() < scanned) {
      for (uint32_t i = 0; i < nodes; ++i) {
        const uint8_t* node = node_record(i);
        for (uint32_t number : batch_numbers_)
          if (bit_test(node + NODE_AREA_BITS, number)) add(number, i, node);
      }
    } else {
      for (uint32_t i = 0; i < nodes; ++i) {
        const uint8_t* node = node_record(i);
        for_each_set_bit(node + NODE_AREA_BITS, area_bit_bytes(), numbers_, [&](uint32_t number) {
          if (begin_[number] != NOT_IN_BATCH) add(number, i, node);
        });
      }
    }
    for (size_t k = first; k < last; ++k) {
      print_area_head(area_record(areas[k]), report_);
      const uint16_t number = area_numbers_[k];
      // A number beyond the nodes' area bits has no subscribers.
      SubscriberList list;
      if (number < numbers_) {
        list.nodes = list_nodes_.data() + begin_[number];
        list.count = count_[number];
        if (notes_.have_addresses)
          list.node_addresses = notes_.addresses.data();
        else
          list.entry_addresses = list_addresses_.data() + begin_[number];
      }
      print_subscribers(list, report_);
    }
    for (size_t k = first; k < last; ++k) {
      const uint16_t number = area_numbers_[k];
      if (number < numbers_) begin_[number] = NOT_IN_BATCH;
    }
  }

  // What the counting pass wrote down of the nodes, by node table position:
  // their addresses, and the wanted numbers each carries (those of node i end
  // at ends[i]), as far as they fitted.
  struct NodeNotes {
    std::vector<FtnAddress> addresses;
    std::vector<uint16_t> numbers;
    std::vector<uint32_t> ends;
    bool have_addresses = false;
    bool have_numbers = false;
    size_t bytes() const {
      return addresses.capacity() * sizeof(FtnAddress) + numbers.capacity() * sizeof(uint16_t) +
             ends.capacity() * sizeof(uint32_t);
    }
  };

  AreaReport& report_;
  NodeNotes notes_;
  std::vector<uint16_t> area_numbers_;  // the number of each area being reported
  uint32_t numbers_ = 0;           // one more than the highest number gathered
  std::vector<uint32_t> batch_numbers_;  // the numbers with a list in this batch
  std::vector<uint32_t> count_;    // subscribers per area number
  std::vector<uint32_t> begin_;    // start of a number's list in this batch
  std::vector<uint32_t> fill_;     // next free place of a number's list
  std::vector<uint16_t> list_nodes_;        // the nodes on the lists, in node table order
  std::vector<FtnAddress> list_addresses_;  // their addresses, where the notes have none
};

int run(CommandWords& masks, ConfigSession&) {
  MaskCursor& cursor = masks.masks;

  const size_t bit_bytes = area_bit_bytes();
  AreaMasks lookup;
  std::vector<uint32_t> matched;
  AreaReport report(gathering_room(Gathering::address_texts));
  SubscriberGather gather(report);
  while (const char* text = next_mask(cursor)) {
    // "all" is the sysop's word for every area; messages show it as the mask "*".
    if (equals_ignore_case(text, "all")) text = "*";
    lookup.find(text, matched);
    // The message says "group", though the mask names areas.
    if (matched.empty()) {
      // The JSON document holds records only: the line goes to standard error.
      if (report.json.active())
        err_line("No such group %s", text);
      else
        out_line("No such group %s", text);
      continue;
    }
    // Testing one bit per node and area costs matched areas x nodes; gathering
    // costs two scans of every node's area bits. For a handful of areas, or
    // where the bit sets are long, the plain walk is the cheaper one.
    if (matched.size() <= 4 || matched.size() * 8 <= bit_bytes) {
      for (uint32_t position : matched) print_area_report(area_record(position), report);
    } else {
      gather.report(matched);
    }
  }
  return EXIT_OK;
}

}  // namespace

constexpr CommandRow CHECK_AREA_COMMAND = {
    "check", "area", 1, ANY_COUNT, ANY_COUNT, Access::report, "tarvik check area <mask> [<mask> ...]",
    UsageBlock::original, "an area mask", 0, nullptr, run,
};
