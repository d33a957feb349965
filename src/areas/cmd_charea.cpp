// charea: switches the flags and the group of every area whose name matches a mask.
#include "areas/area_commands.h"

#include "addr/wildcard.h"
#include "areas/area_flags.h"
#include "areas/area_record.h"
#include "base/bytes.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "store/config_store.h"

#include <cstdint>

int cmd_charea(char* mask, int count, char** flags) {
  const int opened = open_config(false);
  if (opened != 0) return opened;

  // The mask is taken as typed: charea reads no @-lists and gives "all" no
  // meaning of its own, so "all" matches only an area named ALL.
  bool matched = false;
  bool changed = false;
  const uint32_t areas = area_count();
  for (uint32_t i = 0; i < areas; ++i) {
    uint8_t* record = area_record(i);
    if (name_matches(field_text(record + AREA_NAME, AREA_NAME_WIDTH), mask) != 0) continue;
    matched = true;
    // The flags are applied anew to every matching area, so their warnings
    // come once per area.
    bool record_changed = false;
    apply_area_flags(record, count, flags, record_changed);
    if (record_changed) {
      note_area_changed(i);
      changed = true;
    }
  }

  if (!matched) {
    err_line("No such group");
    release_config();
    return EXIT_REFUSED;
  }
  if (changed) return save_config();
  release_config();
  out_line("No changes made");
  return EXIT_OK;
}
