// charea: switches the flags and the group of every area whose name matches a mask.
#include "areas/area_commands.h"

#include "addr/wildcard.h"
#include "areas/area_flags.h"
#include "base/bytes.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "store/area_layout.h"
#include "store/config_store.h"
#include "store/layout.h"
#include "text/code_page.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The mask is the first word, the flag strings the rest.
int check(CommandWords& words) { return parse_area_flags(words.count - 1, words.words + 1) ? 0 : EXIT_REFUSED; }

int run(CommandWords& words, ConfigSession&) {
  const char* mask = words.words[0];
  // The strings passed the check: read again, they give their steps.
  const std::vector<FlagStep> steps = parse_area_flags(words.count - 1, words.words + 1).value_or(std::vector<FlagStep>{});

  // The mask is taken as typed: charea reads no @-lists and gives "all" no
  // meaning of its own, so "all" matches only an area named ALL.
  bool matched = false;
  bool changed = false;
  const uint32_t areas = area_count();
  std::vector<bool> to_change(areas, false);
  for (uint32_t i = 0; i < areas; ++i) {
    const uint8_t* record = area_record(i);
    if (!wildcard_matches(field_text(record + AREA_NAME, AREA_NAME_WIDTH), mask)) continue;
    matched = true;
    // The flags are tried on a copy of every matching area; the store then
    // applies them to the areas they change.
    uint8_t copy[AREA_RECORD_SIZE];
    std::memcpy(copy, record, AREA_RECORD_SIZE);
    bool record_changed = false;
    apply_area_flags(copy, steps, record_changed);
    if (record_changed) {
      to_change[i] = true;
      changed = true;
    }
  }

  if (!matched) {
    err_line("No such group");
    return EXIT_REFUSED;
  }
  if (!changed) {
    out_line("No changes made");
    return EXIT_OK;
  }
  // The store may apply the edit at any time until the save (the streaming
  // store does it as it writes), after a batch's line and its words are gone:
  // the edit holds its own steps.
  edit_areas(to_change, [steps](uint8_t* record) {
    bool unused = false;
    apply_area_flags(record, steps, unused);
  });
  return EXIT_OK;
}

}  // namespace

constexpr CommandRow CHAREA_COMMAND = {
    "charea", nullptr, 2, ANY_COUNT, ANY_COUNT, Access::edit, "tarvik charea <mask> <flags>", UsageBlock::original,
    "an area mask and flags", NO_MASKS, check, run,
};
