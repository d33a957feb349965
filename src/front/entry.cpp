// The program's entry: from the command line to one command and its exit code.
#include "front/entry.h"

#include "args/mask_cursor.h"
#include "base/ascii.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "document/document.h"
#include "front/break_handler.h"
#include "front/dispatch.h"
#include "front/options.h"
#include "platform/platform.h"
#include "store/config_path.h"
#include "store/wait_limit.h"
#include "text/code_page.h"
#include "text/json_report.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// The environment variable that names the configuration (or its directory)
// for a tool installed away from FastEcho's directory.
constexpr char CONFIG_VARIABLE[] = "TARVIK_CONFIG";
// The environment variable that names the code page of the file's texts.
constexpr char CHARSET_VARIABLE[] = "TARVIK_CHARSET";
// The environment variable that bounds the waits, as --wait does.
constexpr char WAIT_VARIABLE[] = "TARVIK_WAIT";

// A run that did not see all its masks (a list that could not be read) or
// could not show all its output did not do what it was asked, even when the
// command itself went well.
int finish(int result) {
  flush_output();
  if (result == EXIT_OK && (mask_lists_failed() || output_failed())) return EXIT_REFUSED;
  return result;
}

// Where the configuration lies: the -c option wins over TARVIK_CONFIG, which
// wins over fastecho.cfg beside the program. Returns EXIT_OK with `out` set,
// or reports the path that does not fit and returns EXIT_REFUSED.
int locate_config(const char* option, const char* program_name, ConfigLocation& out) {
  const char* named = option;
  // An empty variable is an unset one, as a batch file's "set TARVIK_CONFIG=" means.
  if (named == nullptr) named = platform::env_value(CONFIG_VARIABLE);
  if (named != nullptr && named[0] != '\0') {
    if (std::optional<ConfigLocation> location = location_named(named)) {
      out = std::move(*location);
      return EXIT_OK;
    }
    err_line("Configuration path too long: %s!", named);
    return EXIT_REFUSED;
  }

  // fastecho.cfg lies beside the program, wherever the program was started from.
  std::string program_path;
  if (!platform::executable_path(program_path)) program_path = program_name;
  // The program's path, like every path of the mail system, must fit 255
  // characters; so must the configuration's path made from it.
  std::optional<ConfigLocation> location;
  if (program_path.size() <= PATH_MAX_CHARS) location = location_beside_program(program_path);
  if (!location) {
    err_line("Program path too long: %s!", program_path.c_str());
    return EXIT_REFUSED;
  }
  out = std::move(*location);
  return EXIT_OK;
}

// Bounds the waits for FastEcho and the other editors: --wait wins over
// TARVIK_WAIT; an empty variable is an unset one. Returns EXIT_OK, or
// EXIT_REFUSED after the message for a variable that is no number of seconds.
int limit_waits(std::optional<unsigned> option) {
  std::optional<unsigned> seconds = option;
  if (!seconds) {
    const char* variable = platform::env_value(WAIT_VARIABLE);
    if (variable == nullptr || variable[0] == '\0') return EXIT_OK;
    seconds = parse_wait_seconds(variable);
    if (!seconds) {
      err_cli("%s needs a number of seconds (0 to %u), not '%s'", WAIT_VARIABLE, WAIT_SECONDS_MAX, variable);
      return EXIT_REFUSED;
    }
  }
  set_wait_limit(*seconds);
  return EXIT_OK;
}

}  // namespace

int tarvik_main(int argc, char** argv) {
  platform::native_arguments(argc, argv);
  // No words at all: the usage text, as it always was.
  if (argc < 2) {
    print_usage();
    return finish(EXIT_OK);
  }
  FrontOptions options = parse_front_options(argc, argv);
  switch (options.request) {
    case FrontRequest::HELP:
      print_usage();
      return finish(EXIT_OK);
    case FrontRequest::VERSION:
      print_version();
      return finish(EXIT_OK);
    case FrontRequest::BAD:
      print_usage();
      return finish(EXIT_REFUSED);
    case FrontRequest::RUN:
      break;
  }
  // Options with no command word after them are an incomplete line, not a
  // request for help: a script whose variable came out empty must see a failure.
  if (options.words.empty()) {
    err_cli("no command given");
    print_usage();
    return finish(EXIT_REFUSED);
  }
  fold_lower(options.words[0]);
  if (std::strcmp(options.words[0], "help") == 0) {
    print_usage();
    return finish(EXIT_OK);
  }

  if (options.force) {
    if (std::strcmp(options.words[0], "load") != 0 && std::strcmp(options.words[0], "edit") != 0) {
      err_cli("option '--force' is only for load and edit");
      return finish(EXIT_REFUSED);
    }
    set_force_load(true);
  }

  // --charset wins over TARVIK_CHARSET; an empty variable is an unset one.
  const char* charset = options.charset;
  if (charset == nullptr) charset = platform::env_value(CHARSET_VARIABLE);
  if (charset != nullptr && charset[0] != '\0' && set_file_charset(charset) != EXIT_OK) return finish(EXIT_REFUSED);
  if (options.json) {
    if (utf8_ready() != EXIT_OK) return finish(EXIT_REFUSED);
    set_json_reports(true);
  }
  const int waits = limit_waits(options.wait_seconds);
  if (waits != EXIT_OK) return finish(waits);

  ConfigLocation location;
  const int located = locate_config(options.config, argv[0], location);
  if (located != EXIT_OK) return finish(located);

  platform::install_break_handler(on_break);

  // The command table reads the command word as argv[1] and an absent value
  // behind the last word: the program's name, the words, nullptr.
  std::vector<char*> command_line;
  command_line.reserve(options.words.size() + 2);
  command_line.push_back(argv[0]);
  command_line.insert(command_line.end(), options.words.begin(), options.words.end());
  const int count = static_cast<int>(command_line.size());
  command_line.push_back(nullptr);
  const RunMode mode = options.dry_run ? RunMode::dry_run : RunMode::normal;
  return finish(run_command(count, command_line.data(), mode, location));
}
