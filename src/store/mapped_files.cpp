// The one handler for a mapped file cut short under the run.
#include "store/mapped_files.h"

#include "base/exit_codes.h"
#include "base/message.h"
#include "platform/platform.h"
#include "store/config_path.h"
#include "store/config_store.h"

#include <algorithm>
#include <cstdio>

namespace {

char cut_short_text[3 * PATH_MAX_CHARS + 96];
size_t cut_short_size = 0;
std::string noted_paths;  // " or " between them
bool handler_set = false;

void on_view_lost() {
  flush_output_on_break();
  platform::raw_write_stderr(cut_short_text, cut_short_size);
  platform::raw_write_stderr("\n", 1);
  release_config_on_break();
  platform::raw_exit(EXIT_BAD_CONFIG);
}

// Compares whole entries, so a path that is only the start of a noted one does not match. In "a or
// b" the entries start at 0 and 5; the next start, 10, is past the size 6 and ends the loop.
bool noted(const std::string& path) {
  for (size_t at = 0; at <= noted_paths.size();) {
    size_t end = noted_paths.find(" or ", at);
    if (end == std::string::npos) end = noted_paths.size();
    if (noted_paths.compare(at, end - at, path) == 0 && !noted_paths.empty()) return true;
    at = end + 4;
  }
  return false;
}

}  // namespace

void note_mapped_file(const std::string& path) {
  if (!handler_set) {
    platform::on_view_fault(on_view_lost);
    handler_set = true;
  }
  if (noted(path)) return;
  noted_paths += noted_paths.empty() ? path : " or " + path;
  const int size = std::snprintf(cut_short_text, sizeof cut_short_text,
                                 "Can't read %s: the file was cut short by another program!", noted_paths.c_str());
  // snprintf returns the length the full text needs, so a message too long for the array is capped
  // at what was stored, without its NUL.
  cut_short_size = size < 0 ? 0 : std::min(static_cast<size_t>(size), sizeof cut_short_text - 1);
}

// Points into the static array: empty before the first note, and rewritten under the caller by a
// later one.
const char* cut_short_message() { return cut_short_text; }
