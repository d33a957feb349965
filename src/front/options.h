#pragma once

#include <optional>
#include <vector>

// The options of a command line, wherever they stand: before the command word
// or among its words (`tarvik list nodes --json`), as git and most GNU tools
// take them. "--" ends the options, so that a password or a mask that really
// begins with "-" can still be given.

enum class FrontRequest {
  RUN,      // the words (if any) are a command line
  HELP,     // -h or --help: the usage text, exit 0
  VERSION,  // --version: "tarvik <version>", exit 0
  BAD,      // an unknown option or one without its value: reported, exit 1
};

struct FrontOptions {
  FrontRequest request = FrontRequest::RUN;
  // The path given with -c / --config (a fastecho.cfg or its directory), or
  // nullptr when none was given.
  const char* config = nullptr;
  // -n / --dry-run: an editing command runs but writes nothing.
  bool dry_run = false;
  // The file's code page given with --charset, or nullptr when none was given.
  const char* charset = nullptr;
  // --json: the report as a JSON document.
  bool json = false;
  // --force: load and edit replace the configuration even when it changed
  // since the document was dumped.
  bool force = false;
  // --wait SECONDS: the longest wait for FastEcho and the other editors.
  std::optional<unsigned> wait_seconds;
  // The words that are no options, in their order: the command word first.
  std::vector<char*> words;
};

// The most --wait and TARVIK_WAIT accept: a day.
constexpr unsigned WAIT_SECONDS_MAX = 86400;

// Reads the options of argv[1..argc): "-c PATH", "-cPATH", "--config PATH",
// "--config=PATH", "-n", "--dry-run", "--charset NAME", "--charset=NAME",
// "--json", "--force", "--wait SECONDS", "--wait=SECONDS", "-h", "--help", "--version";
// short options may be combined ("-nc DIR"). The first -h/--help/--version
// wins; a later -c replaces an earlier one. An unknown option, an option
// without its value and an empty value are reported on standard error
// ("tarvik: unknown option '--jsn'") and come back as BAD.
FrontOptions parse_front_options(int argc, char** argv);

// The seconds of a --wait value or of TARVIK_WAIT: a decimal number of at most
// WAIT_SECONDS_MAX, or nothing.
std::optional<unsigned> parse_wait_seconds(const char* text);
