// What a dry run would change, by the comparison that "tarvik diff" makes.
#include "diff/dry_run_changes.h"

#include "base/exit_codes.h"
#include "base/message.h"
#include "diff/config_diff.h"
#include "diff/config_file.h"
#include "platform/platform.h"
#include "store/config_store.h"

#include <string>

namespace {

// Reads the changed configuration as the save would write it. Returns 0, or
// the exit code after the message.
int read_pending(ConfigFile& file) {
  const int fd = platform::create_scratch_file();
  if (fd < 0) {
    err_sys(platform::last_error(), "Can't make a scratch file for the dry run");
    return EXIT_REFUSED;
  }
  int result = write_pending_config(fd);
  // The streaming store reads the old file as it writes: a read that failed
  // has said so, and the run ends with it.
  if (result == 0 && store_failure() != 0) result = store_failure();
  if (result == 0) {
    const int64_t length = platform::file_length(fd);
    file.copy.resize(length > 0 ? static_cast<size_t>(length) : 0);
    if (length < 0 || platform::read_at(fd, 0, file.copy.data(), file.copy.size()) != length) {
      err_sys(platform::last_error(), "Can't read the scratch file of the dry run");
      result = EXIT_REFUSED;
    }
    file.bytes = file.copy;
  }
  platform::close_file(fd);
  if (result != 0) return result;
  const std::string fault = place_config_parts(file);
  if (!fault.empty()) {
    err_line("The changed configuration is not usable: %s!", fault.c_str());
    return EXIT_BAD_CONFIG;
  }
  return 0;
}

// "would add", "would remove" or "would change" for the diff's "+", "-", "~".
const char* would_word(char sign) {
  if (sign == '+') return "add";
  if (sign == '-') return "remove";
  return "change";
}

}  // namespace

int show_dry_run_changes(const ConfigLocation& location) {
  ConfigFile on_disk;
  const int read = read_config_file(location.path, on_disk);
  if (read != 0) return read;
  ConfigFile pending;
  const int made = read_pending(pending);
  if (made != 0) return made;
  compare_configs(on_disk, pending, [](const DiffChange& change) {
    // The diff's line is its sign, a blank and the change.
    out_line("would %s %s", would_word(change.line[0]), change.line.c_str() + 2);
  });
  return 0;
}
