// diff: compares two configurations record by record, one line (or JSON object) per change.
#include "diff/diff_commands.h"

#include "base/exit_codes.h"
#include "base/message.h"
#include "diff/config_diff.h"
#include "diff/config_file.h"
#include "store/config_path.h"
#include "text/json_report.h"

#include <string>

namespace {

// As diff(1): 0 the same, 1 different, 2 a file not read or not a usable
// configuration. Both files are read whole before anything is shown, so a
// damaged one never leaves half a list behind.
constexpr int EXIT_DIFFERENT = 1;

int run(CommandWords& words, ConfigSession& session) {
  // The backup lies beside the file an edit rewrites (a link's target).
  const std::string& config = session.location().path;
  const std::string old_path = words.count > 0 ? words.words[0] : sibling_of(edit_target_path(config), "bak");
  const std::string new_path = words.count > 1 ? words.words[1] : config;
  ConfigFile old_file, new_file;
  if (read_config_file(old_path, old_file) != 0) return EXIT_BAD_CONFIG;
  if (read_config_file(new_path, new_file) != 0) return EXIT_BAD_CONFIG;
  JsonList list("changes");
  const size_t count = compare_configs(old_file, new_file, [&list](const DiffChange& change) {
    if (list.active()) {
      list.add(change.json);
    } else {
      out_line("%s", change.line.c_str());
    }
  });
  return count == 0 ? EXIT_OK : EXIT_DIFFERENT;
}

}  // namespace

// Neither file is changed, so neither is locked: the row opens nothing, and
// reads both files itself.
constexpr CommandRow DIFF_COMMAND = {
    "diff", nullptr, 0, 2, 2, Access::none, "tarvik diff [<old> [<new>]]", UsageBlock::later, "", NO_MASKS,
    nullptr, run,
};
