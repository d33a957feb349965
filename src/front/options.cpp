// The options a sysop or a script puts before the command word.
#include "front/options.h"

#include <cstring>

namespace {

bool starts_with(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

FrontOptions parse_front_options(int argc, char** argv) {
  FrontOptions options;
  if (argc < 2) {
    options.request = FrontRequest::HELP;
    return options;
  }
  int i = 1;
  for (; i < argc; ++i) {
    const char* word = argv[i];
    // A command word, or "-" alone, which is no option (it reaches the command
    // table and is refused there as a word that names no command).
    if (word[0] != '-' || word[1] == '\0') break;
    if (std::strcmp(word, "--") == 0) {
      ++i;
      break;
    }
    if (std::strcmp(word, "-h") == 0 || std::strcmp(word, "--help") == 0) {
      options.request = FrontRequest::HELP;
      return options;
    }
    if (std::strcmp(word, "--version") == 0) {
      options.request = FrontRequest::VERSION;
      return options;
    }
    if (std::strcmp(word, "-n") == 0 || std::strcmp(word, "--dry-run") == 0) {
      options.dry_run = true;
      continue;
    }
    if (std::strcmp(word, "--json") == 0) {
      options.json = true;
      continue;
    }
    if (std::strcmp(word, "--charset") == 0 || starts_with(word, "--charset=")) {
      const char* name = word[9] == '=' ? word + 10 : (i + 1 < argc ? argv[++i] : nullptr);
      // An empty name is a --charset without one, as for -c.
      if (name == nullptr || name[0] == '\0') {
        options.request = FrontRequest::BAD;
        return options;
      }
      options.charset = name;
      continue;
    }
    const char* value = nullptr;
    if (std::strcmp(word, "-c") == 0 || std::strcmp(word, "--config") == 0) {
      if (i + 1 < argc) value = argv[++i];
    } else if (starts_with(word, "--config=")) {
      value = word + std::strlen("--config=");
    } else if (starts_with(word, "-c")) {
      value = word + 2;
    } else {
      options.request = FrontRequest::BAD;
      return options;
    }
    // An empty path is a -c without a path: an unset variable in a batch file.
    if (value == nullptr || value[0] == '\0') {
      options.request = FrontRequest::BAD;
      return options;
    }
    options.config = value;
  }
  options.command_index = i;
  return options;
}
