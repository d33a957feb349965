// subscribe / unsubscribe: links one node to the echo areas named by masks, or unlinks it.
#include "nodes/node_commands.h"

#include "addr/bitset.h"
#include "args/mask_cursor.h"
#include "base/bytes.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "lookup/area_masks.h"
#include "nodes/node_target.h"
#include "store/area_layout.h"
#include "store/config_store.h"
#include "store/node_layout.h"
#include "text/code_page.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// The words FastEcho's own area manager uses in its replies.
const char* change_word(bool subscribe) { return subscribe ? "subscribed to" : "unsubscribed from"; }

// Applies one mask to the node's area bits, for the areas it matched (table
// positions in table order). Returns true when there was at least one;
// `flipped` counts the bits flipped.
bool apply_mask(const char* node, const std::vector<uint32_t>& matched, uint8_t* area_bits, size_t bit_bytes,
                bool subscribe, unsigned& flipped) {
  for (uint32_t position : matched) {
    const uint8_t* area = area_record(position);
    const std::string name = shown_text(field_text(area + AREA_NAME, AREA_NAME_WIDTH));
    const uint16_t number = get_u16(area + AREA_NUMBER);
    const int name_length = static_cast<int>(name.size());
    // A damaged file may number an area past the bits that the node records
    // hold; touching that bit would write into the next record (or past the
    // table), so the area is reported and skipped.
    if (!bit_fits(bit_bytes, number)) {
      err_line("Area %.*s: area number %u lies beyond the node's area bits, left alone", name_length, name.data(),
               static_cast<unsigned>(number));
      continue;
    }
    if (bit_test(area_bits, number) == subscribe) {
      out_line("%s already %s %.*s", node, change_word(subscribe), name_length, name.data());
      continue;
    }
    if (subscribe)
      bit_set(area_bits, number);
    else
      bit_clear(area_bits, number);
    ++flipped;
    out_line("%s %s %.*s", node, change_word(subscribe), name_length, name.data());
  }
  return !matched.empty();
}

int check(CommandWords& words) { return check_target_node(words.words[0]); }

// The node is the first word, the masks the rest.
int change_subscriptions(CommandWords& words, bool subscribe) {
  const char* node = words.words[0];
  MaskCursor& mask_cursor = words.masks;
  uint32_t index = 0;
  const int found = find_target_node(node, "no such user", index);
  if (found != 0) return found;
  // The node's bits are worked on in a copy: the area table is read meanwhile.
  const size_t bit_bytes = area_bit_bytes();
  const uint8_t* stored = node_record(index) + NODE_AREA_BITS;
  std::vector<uint8_t> area_bits(stored, stored + bit_bytes);

  unsigned flipped = 0;
  AreaMasks lookup;
  std::vector<uint32_t> matched;
  while (const char* mask = next_mask(mask_cursor)) {
    lookup.find(mask, matched);
    if (!apply_mask(node, matched, area_bits.data(), bit_bytes, subscribe, flipped)) out_line("No such area %s", mask);
  }
  if (flipped == 0) return EXIT_OK;
  uint8_t* record = change_node(index);
  if (record == nullptr) {
    err_line("Not enough memory!");
    return EXIT_REFUSED;
  }
  std::memcpy(record + NODE_AREA_BITS, area_bits.data(), bit_bytes);
  return EXIT_OK;
}

int run_subscribe(CommandWords& words, ConfigSession&) { return change_subscriptions(words, true); }
int run_unsubscribe(CommandWords& words, ConfigSession&) { return change_subscriptions(words, false); }

}  // namespace

constexpr CommandRow SUBSCRIBE_COMMAND = {
    "subscribe", nullptr, 2, ANY_COUNT, ANY_COUNT, Access::edit, "tarvik subscribe <node> <mask> [<mask> ...]",
    UsageBlock::original, "a node address and an area mask", 1, check, run_subscribe,
};
constexpr CommandRow UNSUBSCRIBE_COMMAND = {
    "unsubscribe", nullptr, 2, ANY_COUNT, ANY_COUNT, Access::edit, "tarvik unsubscribe <node> <mask> [<mask> ...]",
    UsageBlock::original, "a node address and an area mask", 1, check, run_unsubscribe,
};
