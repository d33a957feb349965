// Where fastecho.cfg and its siblings lie: beside the running program.
#include "store/config_path.h"

#include "platform/platform.h"

namespace {

constexpr char CONFIG_NAME[] = "fastecho.cfg";
constexpr char SIBLING_STEM[] = "fastecho.";

// Links followed before giving up; a loop then fails at the open (ELOOP).
constexpr int MAX_LINKS = 32;

}  // namespace

std::string& config_path() {
  static std::string path;
  return path;
}

bool set_config_path_from_program(const std::string& program_path) {
  size_t slash = program_path.rfind(platform::DIR_SEPARATOR);
  std::string path = slash == std::string::npos ? std::string() : program_path.substr(0, slash + 1);
  path += CONFIG_NAME;
  if (path.size() > PATH_MAX_CHARS) return false;
  config_path() = path;
  return true;
}

std::string directory_of(const std::string& path) {
  size_t slash = path.rfind(platform::DIR_SEPARATOR);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

std::string edit_target_path() {
  std::string path = config_path();
  std::string target;
  for (int hop = 0; hop < MAX_LINKS && platform::link_target(path.c_str(), target); ++hop) {
    // A relative target counts from the link's own directory.
    if (!target.empty() && target.front() != platform::DIR_SEPARATOR) {
      const size_t slash = path.rfind(platform::DIR_SEPARATOR);
      if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
    }
    path = target;
  }
  return path;
}

std::string sibling_of(const std::string& target, const char* extension) {
  const size_t slash = target.rfind(platform::DIR_SEPARATOR);
  std::string path = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  path += SIBLING_STEM;
  path += extension;
  return path;
}
