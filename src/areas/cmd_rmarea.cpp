// rmarea: deletes the areas whose names match the masks, and every node's subscription to them.
#include "areas/area_commands.h"

#include "addr/bitset.h"
#include "args/mask_cursor.h"
#include "base/ascii.h"
#include "base/bytes.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "lookup/area_masks.h"
#include "store/area_layout.h"
#include "store/config_store.h"
#include "text/code_page.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

// The areas doomed so far, and the bits they leave behind in the node records.
// Removing one record at a time would move the rest of the table and walk every
// node once per area: quadratic in a large configuration. The records are only
// marked here; the table closes its gaps in one pass at the end and the nodes'
// bits are cleared in one pass, which leaves the same file.
struct Removal {
  std::vector<bool> doomed;      // one entry per area record
  std::vector<uint8_t> numbers;  // area_bit_bytes() bytes: the removed area numbers
  bool any = false;
};

// Marks area `index` for removal. FastEcho needs its bad-mail and dupe boards,
// so those are refused, with a line that says so.
void remove_area(uint32_t index, Removal& removal) {
  const uint8_t* record = area_record(index);
  const std::string name = shown_text(field_text(record + AREA_NAME, AREA_NAME_WIDTH));
  const unsigned type = area_type(record[AREA_KIND]);
  if (type == AREA_BADMAIL || type == AREA_DUPES) {
    out_line("Can't delete %.*s, it's %s", static_cast<int>(name.size()), name.data(),
             type == AREA_BADMAIL ? "badmailboard" : "dupeboard");
    return;
  }
  out_line("Area %.*s removed", static_cast<int>(name.size()), name.data());
  removal.doomed[index] = true;
  removal.any = true;
  // Area numbers lie below max_areas, and the nodes' area bits cover them. A
  // number outside either can only come from a damaged file: it has no bit to
  // clear, and clearing one beyond the bits would write into the next record.
  const uint16_t number = get_u16(record + AREA_NUMBER);
  if (number < max_areas() && bit_fits(removal.numbers.size(), number))
    bit_set(removal.numbers.data(), number);
}

int run(CommandWords& masks, ConfigSession&) {
  MaskCursor& cursor = masks.masks;

  const uint32_t areas = area_count();
  Removal removal;
  removal.doomed.assign(areas, false);
  removal.numbers.assign(area_bit_bytes(), 0);
  AreaMasks lookup;
  std::vector<uint32_t> matched;

  while (const char* typed = next_mask(cursor)) {
    const char* mask = equals_ignore_case(typed, "all") ? "*" : typed;
    // Each mask sees the table as the masks before it left it: areas already
    // removed are not there any more. A refused board counts as a match.
    unsigned matches = 0;
    lookup.find(mask, matched);
    for (uint32_t i : matched) {
      if (removal.doomed[i]) continue;
      ++matches;
      remove_area(i, removal);
    }
    if (matches == 0) err_line("No such group %s", mask);
  }

  if (!removal.any) {
    out_line("No changes made");
    return EXIT_OK;
  }
  clear_subscriptions(removal.numbers);
  remove_areas(removal.doomed);
  return EXIT_OK;
}

}  // namespace

constexpr CommandRow RMAREA_COMMAND = {
    "rmarea", nullptr, 1, ANY_COUNT, ANY_COUNT, Access::edit, "tarvik rmarea <mask> [<mask> ...]",
    UsageBlock::original, "an area mask", 0, nullptr, run,
};
