// Where fastecho.cfg and its siblings lie: beside the running program.
#include "store/config_path.h"

#include "platform/platform.h"

namespace {

constexpr char CONFIG_NAME[] = "fastecho.cfg";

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

std::string sibling_path(const char* extension) {
  const std::string& path = config_path();
  // config_path always ends in "fastecho.cfg"; the guard only keeps a path that
  // was never set from being cut below its start.
  size_t keep = path.size() >= 3 ? path.size() - 3 : 0;
  return path.substr(0, keep) + extension;
}
