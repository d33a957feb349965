// Node lookup: the walk over the node table in table order by address mask.
#include "nodes/node_lookup.h"

#include "base/ascii.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "store/config_store.h"
#include "store/node_layout.h"
#include "text/json_report.h"

#include <unordered_map>

bool find_next_node(NodeCursor& cursor, const AddressMask& mask) {
  const int64_t count = node_count();
  // Table order matters: FastEcho uses the first record of an address, and the
  // reports list nodes in the order the sysop's setup keeps them.
  for (int64_t index = cursor.index < 0 ? 0 : cursor.index + 1; index < count; ++index) {
    const uint8_t* record = node_record(static_cast<uint32_t>(index));
    if (address_matches(read_address(record + NODE_ADDRESS), mask)) {
      cursor.index = index;
      return true;
    }
  }
  return false;
}

namespace {

uint64_t address_key(const FtnAddress& a) {
  return uint64_t{a.zone} << 48 | uint64_t{a.net} << 32 | uint64_t{a.node} << 16 | a.point;
}

// The first position of every address, made at the second lookup in one node
// table: a batch of a thousand lines that each name a node would otherwise
// walk the table a thousand times (the batch row of the benchmark), while one
// command alone looks one node up and walks it once.
struct AddressIndex {
  uint64_t generation = 0;
  unsigned lookups = 0;
  std::unordered_map<uint64_t, uint32_t> first;
};
AddressIndex address_index;

}  // namespace

std::optional<uint32_t> find_node(const FtnAddress& address) {
  AddressIndex& index = address_index;
  if (index.generation != table_generation()) index = AddressIndex{table_generation(), 0, {}};
  const uint32_t count = node_count();
  if (++index.lookups == 2) {
    index.first.reserve(count);
    for (uint32_t i = 0; i < count; ++i) index.first.emplace(address_key(read_address(node_record(i) + NODE_ADDRESS)), i);
  }
  if (index.lookups >= 2) {
    const auto found = index.first.find(address_key(address));
    if (found == index.first.end()) return std::nullopt;
    return found->second;
  }
  for (uint32_t i = 0; i < count; ++i)
    if (read_address(node_record(i) + NODE_ADDRESS) == address) return i;
  return std::nullopt;
}

int check_typed_masks(int count, char** words) {
  for (int i = 0; i < count; ++i) {
    if (words[i][0] == '@') continue;
    AddressMask mask;
    if (parse_mask(words[i], zero_address, mask) == ParseResult::too_large) {
      err_line("%s is not valid FTN-address mask!", words[i]);
      return EXIT_REFUSED;
    }
  }
  return 0;
}

void for_each_masked_node(MaskCursor& cursor, const std::function<void(uint32_t index)>& visit) {
  const FtnAddress main = main_address();
  while (const char* text = next_mask(cursor)) {
    // "all" is the sysop's word for every node; messages show it as the mask "*".
    if (equals_ignore_case(text, "all")) text = "*";
    AddressMask mask;
    if (parse_mask(text, main, mask) != ParseResult::ok) {
      err_line("%s is not valid FTN-address mask!", text);
      continue;
    }
    bool found = false;
    NodeCursor node;
    while (find_next_node(node, mask)) {
      visit(static_cast<uint32_t>(node.index));
      found = true;
    }
    if (found) continue;
    // A JSON document holds records only: there the line goes to standard error.
    if (json_reports())
      err_line("No such user %s", text);
    else
      out_line("No such user %s", text);
  }
}
