// undo: puts the configuration before the last change back in place, and the changed one in fastecho.bak.
#include "undo/undo_commands.h"

#include "base/exit_codes.h"
#include "base/message.h"
#include "platform/platform.h"
#include "store/backup_swap.h"
#include "store/config_path.h"

#include <string>

int cmd_undo(ConfigSession& session) {
  // The current configuration is opened as for every edit: the semaphore
  // directory comes from it, and with the semaphore held nobody else writes
  // either file while they change places.
  const int opened = session.open();
  if (opened != 0) return opened;
  const int checked = check_backup();
  if (checked != 0) return checked;
  if (session.writes()) {
    const int swapped = swap_with_backup();
    if (swapped != 0) return swapped;
  }
  // The names as the sysop knows them: the configuration as named (a link
  // keeps its name), and its backup.
  const std::string& config = config_path();
  const size_t slash = config.find_last_of(platform::DIR_SEPARATORS);
  const std::string name = slash == std::string::npos ? config : config.substr(slash + 1);
  out_line("Swapped %s and fastecho.bak", name.c_str());
  return EXIT_OK;
}
