// undo: puts the configuration before the last change back in place, and the changed one in fastecho.bak.
#include "undo/undo_commands.h"

#include "base/exit_codes.h"
#include "base/message.h"
#include "platform/platform.h"
#include "store/backup_swap.h"
#include "store/config_path.h"

#include <string>

namespace {

int run(CommandWords&, ConfigSession& session) {  const int checked = check_backup();
  if (checked != 0) return checked;
  if (session.writes()) {
    const int swapped = swap_with_backup();
    if (swapped != 0) return swapped;
  }
  // The names as the sysop knows them: the configuration as named (a link
  // keeps its name), and its backup.
  const std::string& config = session.location().path;
  const size_t slash = config.find_last_of(platform::DIR_SEPARATORS);
  const std::string name = slash == std::string::npos ? config : config.substr(slash + 1);
  out_line("Swapped %s and fastecho.bak", name.c_str());
  return EXIT_OK;
}

}  // namespace

// The current configuration is opened as for every edit: the semaphore
// directory comes from it, and with the semaphore held nobody else writes
// either file while they change places. A word after undo is refused rather
// than undo something other than what the word asked for.
constexpr CommandRow UNDO_COMMAND = {
    "undo", nullptr, 0, 0, 0, Access::edit, "tarvik undo", UsageBlock::later, "", NO_MASKS, nullptr, run,
};
