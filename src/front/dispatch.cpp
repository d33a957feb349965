// From the command line to one command: which row the words name, whether the
// count of words suits it, and the steps every command goes through.
#include "front/dispatch.h"

#include "base/ascii.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "diff/dry_run_changes.h"
#include "front/command_list.h"
#include "front/entry.h"
#include "text/json_report.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The second words of a command word that has them ("node, area or config"),
// for a line that stops after the first.
std::string second_words(const char* word) {
  std::vector<const char*> seconds;
  for (const CommandRow* row : command_rows())
    if (std::strcmp(row->word, word) == 0 && row->second_word != nullptr) seconds.push_back(row->second_word);
  std::string names;
  for (size_t i = 0; i < seconds.size(); ++i) {
    if (i > 0) names += i + 1 == seconds.size() ? " or " : ", ";
    names += seconds[i];
  }
  return names;
}

// The row of the command that argv names, folding its second word in place;
// nullptr after the message for a line that names none. The words are compared
// whole.
const CommandRow* find_row(int argc, char** argv) {
  const char* word = argv[1];
  bool word_known = false;
  for (const CommandRow* row : command_rows()) {
    if (std::strcmp(word, row->word) != 0) continue;
    word_known = true;
    if (row->second_word == nullptr) return row;
    if (argc < 3) {
      err_cli("%s needs %s", word, second_words(word).c_str());
      return nullptr;
    }
    fold_lower(argv[2]);
    if (std::strcmp(argv[2], row->second_word) == 0) return row;
  }
  if (word_known) {
    err_cli("unknown command '%s %s'", word, argv[2]);
  } else {
    err_cli("unknown command '%s'", word);
  }
  return nullptr;
}

// The command's name as the user wrote it ("check node").
std::string command_name(const CommandRow& row) {
  std::string name = row.word;
  if (row.second_word != nullptr) name = name + " " + row.second_word;
  return name;
}

// Whether the count of words suits the row. Returns 0, or 1 after the message
// (and the usage text, for a count the usage text rules out, where the usage
// text is shown at all).
int check_count(const CommandRow& row, const CommandWords& words, UsageText usage) {
  if (words.count < row.min_words) {
    err_cli("%s needs %s", command_name(row).c_str(), row.needs);
    if (usage == UsageText::shown) print_usage();
    return EXIT_REFUSED;
  }
  if (row.max_words != ANY_COUNT && words.count > row.max_words) {
    err_cli("too many words for %s: '%s'", command_name(row).c_str(), words.words[row.max_words]);
    if (usage == UsageText::shown) print_usage();
    return EXIT_REFUSED;
  }
  // A word no command reads is a typo or a line built wrongly: acted on
  // without it, the command would do something other than what was meant.
  if (row.used_words != ANY_COUNT && words.count > row.used_words) {
    err_cli("too many words for %s: '%s'", command_name(row).c_str(), words.words[row.used_words]);
    return EXIT_REFUSED;
  }
  return 0;
}

}  // namespace

const CommandRow* find_command(int argc, char** argv, CommandWords& words, UsageText usage) {
  const CommandRow* row = find_row(argc, argv);
  if (row == nullptr) {
    if (usage == UsageText::shown) print_usage();
    return nullptr;
  }
  const int skipped = row->second_word != nullptr ? 3 : 2;
  words = CommandWords{};
  words.count = argc - skipped;
  words.words = argv + skipped;
  return check_count(*row, words, usage) == 0 ? row : nullptr;
}

int prepare_command(const CommandRow& row, CommandWords& words) {
  if (row.check != nullptr) {
    const int checked = row.check(words);
    if (checked != 0) return checked;
  }
  if (row.first_mask != NO_MASKS && row.first_mask <= words.count)
    words.masks = make_mask_cursor(words.count - row.first_mask, words.words + row.first_mask);
  return 0;
}

int run_command(int argc, char** argv, RunMode mode, const ConfigLocation& location) {
  CommandWords words;
  const CommandRow* found = find_command(argc, argv, words, UsageText::shown);
  if (found == nullptr) return EXIT_REFUSED;
  const CommandRow& row = *found;
  // Only a report has a JSON form; an edit's lines are no document.
  if (json_reports() && row.access == Access::edit) {
    err_line("Option --json is for the reports only (check and list)!");
    return EXIT_REFUSED;
  }
  // The words are checked before the configuration is opened, so that a
  // refused word never waits for FastEcho; the save or release happens in
  // finish, whichever way the command ended.
  ConfigSession session(location, row.access, mode);
  const int prepared = prepare_command(row, words);
  if (prepared != 0) return session.finish(prepared);
  const int opened = row.access == Access::none ? 0 : session.open();
  if (opened != 0) return session.finish(opened);
  int result = row.run(words, session);
  // A dry run shows what the save would change, after the command's own lines.
  if (result == EXIT_OK && mode == RunMode::dry_run && row.access == Access::edit && config_to_save())
    result = show_dry_run_changes(location);
  return session.finish(result);
}

void print_command_usage(UsageBlock block) {
  for (const CommandRow* row : command_rows())
    if (row->block == block) out_line("%s", row->usage);
}
