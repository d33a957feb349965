// The flag letters of charea, switched on one area record.
#include "areas/area_flags.h"

#include "addr/groups.h"
#include "base/ascii.h"
#include "base/message.h"
#include "store/area_layout.h"

#include <cstddef>

namespace {

// What the next character means: a flag to switch on, one to switch off (after
// "!"), or the group character that follows "G".
enum class Sense { on, off, group };

struct FlagLetter {
  char letter;
  size_t field;  // AREA_FLAGS or AREA_FLAGS2
  uint8_t mask;
  bool plain_sets;  // false for R: FastEcho's setup calls the bit "Manual" and
                    // shows it inverted, so the plain letter asks for remote
                    // changes by clearing it
};

constexpr FlagLetter FLAG_LETTERS[] = {
    {'M', AREA_FLAGS, AREA_MANDATORY, true}, {'S', AREA_FLAGS, AREA_KEEP_SEEN, true},
    {'T', AREA_FLAGS, AREA_TINY_SEEN, true}, {'C', AREA_FLAGS, AREA_CPD, true},
    {'R', AREA_FLAGS2, AREA_REMOTE, false},  {'H', AREA_FLAGS2, AREA_HIDDEN, true},
    {'P', AREA_FLAGS, AREA_PASSIVE, true},
};

const FlagLetter* find_letter(char c) {
  for (const FlagLetter& letter : FLAG_LETTERS)
    if (letter.letter == c) return &letter;
  return nullptr;
}

// The white space of the C locale: blanks between letters are allowed.
bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::optional<std::vector<FlagStep>> parse_area_flags(int count, const char* const* flags) {
  std::vector<FlagStep> steps;
  Sense sense = Sense::on;
  for (int arg = 0; arg < count; ++arg) {
    for (const char* p = flags[arg]; *p != '\0'; ++p) {
      if (is_blank(*p)) continue;
      const char c = ascii_upper(*p);
      if (sense == Sense::group) {
        const int group = group_index(c);
        if (group == GROUP_INVALID) {
          err_line("Incorrect group %c ignored", c);
          return std::nullopt;
        }
        FlagStep step;
        step.is_group = true;
        step.group = static_cast<uint8_t>(group);
        steps.push_back(step);
        sense = Sense::on;
      } else if (c == '!') {
        if (sense == Sense::off) {
          err_line("Extra '!' ignored");
          return std::nullopt;
        }
        sense = Sense::off;
      } else if (c == 'G') {
        // A "!" before G means nothing: the group is simply set.
        sense = Sense::group;
      } else if (const FlagLetter* letter = find_letter(c)) {
        FlagStep step;
        step.field = letter->field;
        step.mask = letter->mask;
        step.set = (sense == Sense::on) == letter->plain_sets;
        steps.push_back(step);
        sense = Sense::on;
      } else {
        err_line("Unknown group flag '%c' ignored", c);
        return std::nullopt;
      }
    }
  }
  return steps;
}

void apply_area_flags(uint8_t* record, const std::vector<FlagStep>& steps, bool& changed) {
  for (const FlagStep& step : steps) {
    if (step.is_group) {
      if (record[AREA_GROUP] != step.group) {
        record[AREA_GROUP] = step.group;
        changed = true;
      }
      continue;
    }
    // Each letter is compared with the bit as the letter before it left it.
    uint8_t& field = record[step.field];
    const bool is_set = (field & step.mask) != 0;
    if (is_set != step.set) {
      field = static_cast<uint8_t>(step.set ? (field | step.mask) : (field & ~step.mask));
      changed = true;
    }
  }
}
