// Mapping the DOS paths that FastEcho keeps onto the directory tree of this host.
#include "store/host_path.h"

#include "base/ascii.h"
#include "platform/platform.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

std::string joined(const std::string& parent, std::string_view name) {
  std::string path = parent;
  if (!path.empty() && path.back() != platform::DIR_SEPARATOR) path += platform::DIR_SEPARATOR;
  path += name;
  return path;
}

// The entry of `parent` that DOS would take for `name`: the same name in any
// letter case. Of several such entries (only a case-sensitive file system can
// hold them) the one first in byte order is taken, so that every run picks the
// same one whatever order the directory lists them in.
bool find_other_case(const std::string& parent, std::string_view name, std::string& found) {
  std::vector<std::string> names;
  if (platform::list_directory(parent.empty() ? "." : parent.c_str(), names) != 0) return false;
  bool any = false;
  for (const std::string& entry : names) {
    if (!equals_ignore_case(entry, name)) continue;
    if (!any || entry < found) found = entry;
    any = true;
  }
  return any;
}

}  // namespace

bool map_host_path(std::string_view dos_path, MissingDirs missing, std::string& host_path,
                   std::string& missing_variable) {
  std::string text(dos_path);
  // On a host that reads DOS paths itself only the separators are made alike.
  for (char& c : text)
    if (c == '\\' || c == '/') c = platform::DIR_SEPARATOR;

  // The root that the components hang from: a drive's directory, the host's
  // root, or (for a relative path) the current directory, written as "".
  std::string mapped;
  std::string_view rest(text);
  const bool has_drive = text.size() >= 2 && text[1] == ':' &&
                         ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
  if (has_drive && platform::DOS_PATHS_NATIVE) {
    mapped = text.substr(0, 2);
    rest.remove_prefix(2);
    if (!rest.empty() && rest.front() == platform::DIR_SEPARATOR) mapped += platform::DIR_SEPARATOR;
  } else if (has_drive) {
    std::string variable = "TARVIK_DRIVE_";
    variable += ascii_upper(text[0]);
    const char* root = platform::env_value(variable.c_str());
    // An empty value would put the drive at the host's root, which is never
    // what a sysop who forgot to fill it in meant.
    if (root == nullptr || *root == '\0') {
      missing_variable = variable;
      return false;
    }
    // Directories are made below the drive's directory, never the drive's
    // directory itself: a mistyped variable must not grow a tree elsewhere.
    if (missing != MissingDirs::keep && !platform::is_directory(root)) {
      missing_variable = variable;
      return false;
    }
    mapped = root;
    rest.remove_prefix(2);
  } else if (!rest.empty() && rest.front() == platform::DIR_SEPARATOR) {
    mapped = platform::DIR_SEPARATOR;
  }

  // Component by component, since each one may exist on disk in another letter
  // case and only the parent's listing can tell. Empty components (doubled or
  // trailing separators) are dropped.
  while (!rest.empty()) {
    const size_t slash = rest.find(platform::DIR_SEPARATOR);
    const std::string_view name = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (name.empty()) continue;

    std::string candidate = joined(mapped, name);
    if (!platform::file_exists(candidate.c_str())) {
      std::string on_disk;
      if (find_other_case(mapped, name, on_disk)) {
        candidate = joined(mapped, on_disk);
      } else if (missing == MissingDirs::create) {
        // A failure shows later, when the directory is used.
        platform::make_directory(candidate.c_str());
      }
    }
    mapped = std::move(candidate);
  }

  host_path = std::move(mapped);
  return true;
}
