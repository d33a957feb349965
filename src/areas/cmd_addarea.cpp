// addarea: appends a new area, starting from its group's defaults, with the lowest free area number.
#include "areas/area_commands.h"

#include "addr/bitset.h"
#include "areas/addarea_args.h"
#include "base/ascii.h"
#include "base/bytes.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "store/area_layout.h"
#include "store/config_store.h"
#include "store/layout.h"
#include "text/code_page.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

int refuse_full() {
  err_line("Can't add area: max area count exceeded!");
  err_line("Use \"fesetup -R<n>,<a>\" to increase maximum area records");
  return EXIT_REFUSED;
}

// The number and board the new area gets, from a walk over the existing areas.
struct Allocation {
  uint16_t number = 0;
  uint16_t board = NO_BOARD;
};

// Walks the table once. Returns 0 with `out` filled, or 1 after the refusal.
int allocate(const NewArea& area, Allocation& out) {
  // A number is only usable when every node record has its bit: FastEcho's setup
  // keeps max_areas and the node records' size in step, but a file whose node
  // records are shorter would have the new area's subscriptions written into
  // the next record.
  const uint32_t limit = static_cast<uint32_t>(std::min<size_t>(max_areas(), area_bit_bytes() * 8));
  std::vector<uint8_t> numbers(limit / 8 + 1, 0);
  uint8_t boards[HMB_BOARD_MAX / 8 + 1] = {};

  const bool given_board = area.storage == STORAGE_HMB && !area.choose_board;
  const uint32_t areas = area_count();
  for (uint32_t i = 0; i < areas; ++i) {
    const uint8_t* record = area_record(i);
    // Only HMB areas hold a board: the field of other storages is meaningless
    // (the tool itself writes 16384 there), so it neither clashes nor uses one.
    const std::string_view name = field_text(record + AREA_NAME, AREA_NAME_WIDTH);
    // FastEcho finds an area by its name, without regard to case: a second area
    // of that name would never get a message.
    if (equals_ignore_case(name, area.name)) {
      err_line("Area %s already exists!", shown_text(name).c_str());
      return EXIT_REFUSED;
    }
    const bool hmb = area_storage(record[AREA_KIND]) == STORAGE_HMB;
    const uint16_t board = get_u16(record + AREA_BOARD);
    if (hmb && given_board && board == area.board) {
      err_line("HMB board %d already used by area %s", board, shown_text(name).c_str());
      return EXIT_REFUSED;
    }
    const uint16_t number = get_u16(record + AREA_NUMBER);
    if (number < limit) bit_set(numbers.data(), number);
    if (hmb && area.choose_board && board >= HMB_BOARD_MIN && board <= HMB_BOARD_MAX)
      bit_set(boards, board);
  }

  uint32_t number = 0;
  while (number < limit && bit_test(numbers.data(), number)) ++number;
  if (number >= limit) {
    return refuse_full();
  }
  out.number = static_cast<uint16_t>(number);

  out.board = area.board;
  if (area.choose_board) {
    unsigned board = HMB_BOARD_MIN;
    while (board <= HMB_BOARD_MAX && bit_test(boards, board)) ++board;
    if (board > HMB_BOARD_MAX) {
      err_line("No free HMB board available!");
      return EXIT_REFUSED;
    }
    out.board = static_cast<uint16_t>(board);
  }
  return 0;
}

// The area the check made of the words, for the run that follows it: the
// check's notices ("Area name truncated ...") are printed once.
NewArea checked_area;

// Every argument is checked before the file is touched, so that a mistyped
// command neither waits for nor takes FastEcho's semaphore.
int check(CommandWords& words) {
  char** word = words.words;
  checked_area = NewArea{};
  return check_addarea_args(word[0], word[1], word[2], word[3], word[4], words.at(5), checked_area);
}

int run(CommandWords&, ConfigSession& session) {
  const NewArea& area = checked_area;
  if (area_count() >= max_areas()) {
    return refuse_full();
  }
  Allocation allocation;
  const int allocated = allocate(area, allocation);
  if (allocated != 0) return allocated;

  // The group's defaults (security levels, flags, AKA, FastEcho's own bytes)
  // are copied before the table grows, which may move the image.
  uint8_t record_bytes[AREA_RECORD_SIZE] = {};
  if (const uint8_t* tmpl = group_template(area.group)) std::memcpy(record_bytes, tmpl, AREA_RECORD_SIZE);
  put_field_text(record_bytes + AREA_NAME, AREA_NAME_WIDTH, area.name);
  put_field_text(record_bytes + AREA_DESCRIPTION, AREA_DESCRIPTION_WIDTH, area.description);
  put_field_text(record_bytes + AREA_PATH, AREA_PATH_WIDTH, area.path);
  put_u16(record_bytes + AREA_BOARD, allocation.board);
  record_bytes[AREA_KIND] = make_area_kind(area.type, area.storage);
  record_bytes[AREA_GROUP] = area.group;
  put_u16(record_bytes + AREA_NUMBER, allocation.number);

  uint8_t* record = append_area();
  if (record == nullptr) {
    err_line("Not enough memory!");
    return EXIT_REFUSED;
  }
  std::memcpy(record, record_bytes, AREA_RECORD_SIZE);
  // The disk is touched last: a refused command leaves no directories behind,
  // and a dry run none at all.
  if (area.path[0] != '\0')
    make_base_directories(area.path, area.storage, session.writes() ? MissingDirs::create : MissingDirs::check);
  return EXIT_OK;
}

}  // namespace

constexpr CommandRow ADDAREA_COMMAND = {
    "addarea", nullptr, 5, 6, 6, Access::edit, "tarvik addarea <name> <desc> <group> <type> <storage>",
    UsageBlock::original, "a name, a description, a group, a type and a storage", NO_MASKS, check, run,
};
