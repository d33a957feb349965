// list areas: prints the names of the areas that match a mask and conditions on flags, type, storage and group.
#include "areas/area_commands.h"

#include "addr/groups.h"
#include "addr/wildcard.h"
#include "areas/area_report.h"
#include "base/ascii.h"
#include "base/bytes.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "store/area_layout.h"
#include "store/config_store.h"
#include "text/code_page.h"
#include "text/json_report.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// A keyword holds for an area when the little-endian word at `offset` of the
// record, and-ed with `mask`, equals `value`. The word at 64 is area_flags with
// area_flags2 above it; the word at 62 is area_kind with a reserved byte above
// it, which no mask covers.
struct AreaKeyword {
  const char* word;
  size_t offset;
  uint16_t mask;
  uint16_t value;
};

constexpr AreaKeyword AREA_KEYWORDS[] = {
    {"tinyseen", AREA_FLAGS, 0x0002, 0x0002},
    {"cpd", AREA_FLAGS, 0x0004, 0x0004},
    {"passive", AREA_FLAGS, 0x0008, 0x0008},
    {"keepseen", AREA_FLAGS, 0x0010, 0x0010},
    {"mandatory", AREA_FLAGS, 0x0020, 0x0020},
    {"hide", AREA_FLAGS, 0x0400, 0x0400},
    // The remote bit itself, not the "Manual" the report shows (its inverse).
    {"remote", AREA_FLAGS, 0x0800, 0x0800},
    {"echomail", AREA_KIND, 0x00F0, 0x0000},
    {"local", AREA_KIND, 0x00F0, 0x0020},
    {"netmail", AREA_KIND, 0x00F0, 0x0010},
    {"badmail", AREA_KIND, 0x00F0, 0x0030},
    {"dupemail", AREA_KIND, 0x00F0, 0x0040},
    {"jam", AREA_KIND, 0x000F, 0x0003},
    {"msg", AREA_KIND, 0x000F, 0x0001},
    {"hmb", AREA_KIND, 0x000F, 0x0000},
    {"qbbs", AREA_KIND, 0x000F, 0x0000},
    {"squish", AREA_KIND, 0x000F, 0x0002},
    {"passthru", AREA_KIND, 0x000F, 0x0007},
};

struct Condition {
  const AreaKeyword* keyword;
  bool negated;
};

const AreaKeyword* find_keyword(std::string_view text) {
  for (const AreaKeyword& keyword : AREA_KEYWORDS)
    if (equals_ignore_case(text, keyword.word)) return &keyword;
  return nullptr;
}

bool holds(const AreaKeyword& keyword, const uint8_t* area) {
  return (get_u16(area + keyword.offset) & keyword.mask) == keyword.value;
}

constexpr std::string_view GROUPS_PREFIX = "groups:";

// The conditions of the parameters that follow the mask.
struct Selection {
  std::vector<Condition> conditions;
  GroupSet include = all_groups();
  GroupSet exclude;
};

// Reads the parameters into `selection`. Returns 0, or 1 after the warning that
// names the first word that means nothing: a list made without a condition that
// was meant is a wrong list, and a pipe into rmarea would act on it.
int read_selection(const CommandWords& words, Selection& selection) {
  for (int i = 1; i < words.count; ++i) {
    std::string_view text = words.words[i];
    const bool negated = !text.empty() && text[0] == '!';
    if (negated) text.remove_prefix(1);
    if (const AreaKeyword* keyword = find_keyword(text)) {
      selection.conditions.push_back({keyword, negated});
    } else if (starts_with_ignore_case(text, GROUPS_PREFIX)) {
      // A later condition of the same kind replaces the earlier one.
      const std::optional<GroupSet> groups = parse_groups(text.substr(GROUPS_PREFIX.size()));
      if (!groups) return EXIT_REFUSED;
      (negated ? selection.exclude : selection.include) = *groups;
    } else {
      err_line("Unknown keyword %.*s ignored", static_cast<int>(text.size()), text.data());
      return EXIT_REFUSED;
    }
  }
  return 0;
}

// The parameters are read before the configuration: a refused one never
// opens it, and nothing is listed.
int check(CommandWords& words) {
  Selection selection;
  return read_selection(words, selection);
}

int run(CommandWords& words, ConfigSession&) {
  const char* pattern = words.words[0];
  if (equals_ignore_case(pattern, "all")) pattern = "*";
  Selection selection;
  read_selection(words, selection);
  const std::vector<Condition>& conditions = selection.conditions;
  const GroupSet& include = selection.include;
  const GroupSet& exclude = selection.exclude;

  // A group byte of 32 or more (a damaged record) names no group: no exclusion
  // holds for it, and it passes the inclusion only while that still admits all
  // 32 groups, so that "list areas *" lists every area whatever its group byte.
  const bool include_all = include == all_groups();
  JsonList json;
  const uint32_t areas = area_count();
  for (uint32_t i = 0; i < areas; ++i) {
    const uint8_t* area = area_record(i);
    const std::string_view name = field_text(area + AREA_NAME, AREA_NAME_WIDTH);
    if (!wildcard_matches(name, pattern)) continue;
    const unsigned group = area[AREA_GROUP];
    if (group < GROUP_COUNT) {
      if (group_in(exclude, static_cast<int>(group))) continue;
      if (!group_in(include, static_cast<int>(group))) continue;
    } else if (!include_all) {
      continue;
    }
    bool selected = true;
    for (const Condition& condition : conditions)
      if (holds(*condition.keyword, area) == condition.negated) {
        selected = false;
        break;
      }
    if (!selected) continue;
    if (json.active()) {
      json.add(area_summary_json(area));
    } else {
      out_shown(name);
      out_char('\n');
    }
  }
  return EXIT_OK;
}

}  // namespace

constexpr CommandRow LIST_AREAS_COMMAND = {
    "list", "areas", 1, ANY_COUNT, ANY_COUNT, Access::report, "tarvik list areas <mask> [[!]<param> ...]",
    UsageBlock::original, "an area mask", NO_MASKS, check, run,
};
