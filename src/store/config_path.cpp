// Where fastecho.cfg and its siblings lie: beside the running program, or where
// the sysop says.
#include "store/config_path.h"

#include "platform/platform.h"

namespace {

constexpr char CONFIG_NAME[] = "fastecho.cfg";
constexpr char SIBLING_STEM[] = "fastecho.";

// Links followed before giving up; a loop then fails at the open (ELOOP).
constexpr int MAX_LINKS = 32;

std::optional<ConfigLocation> if_fits(const std::string& path, bool beside_program) {
  if (path.size() > PATH_MAX_CHARS) return std::nullopt;
  return ConfigLocation{path, beside_program};
}

// The directory part of a path, separator included; empty for a bare name.
std::string directory_of(const std::string& path) {
  size_t slash = path.find_last_of(platform::DIR_SEPARATORS);
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

bool is_separator(char c) {
  for (const char* s = platform::DIR_SEPARATORS; *s != '\0'; ++s)
    if (*s == c) return true;
  return false;
}

std::optional<ConfigLocation> location_beside_program(const std::string& program_path) {
  return if_fits(directory_of(program_path) + CONFIG_NAME, true);
}

std::optional<ConfigLocation> location_named(const std::string& named) {
  if (!named.empty() && is_separator(named.back())) return if_fits(named + CONFIG_NAME, false);
  if (platform::is_directory(named.c_str())) return if_fits(named + platform::DIR_SEPARATOR + CONFIG_NAME, false);
  return if_fits(named, false);
}

std::string directory_name(const std::string& path) {
  size_t slash = path.find_last_of(platform::DIR_SEPARATORS);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  // The root of a drive keeps its separator: "C:" alone is the drive's current directory.
  if (platform::DOS_PATHS_NATIVE && slash == 2 && path[1] == ':') return path.substr(0, 3);
  return path.substr(0, slash);
}

std::string edit_target_path() { return edit_target_path(config_path()); }

std::string edit_target_path(const std::string& config) {
  std::string path = config;
  std::string target;
  for (int hop = 0; hop < MAX_LINKS && platform::link_target(path.c_str(), target); ++hop) {
    // A relative target counts from the link's own directory.
    if (!target.empty() && !is_separator(target.front())) target = directory_of(path) + target;
    path = target;
  }
  return path;
}

std::string sibling_of(const std::string& target, const char* extension) {
  return directory_of(target) + SIBLING_STEM + extension;
}
