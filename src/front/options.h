#pragma once

// The words before the command word: where the configuration is, and the
// requests for help and for the version that need no configuration at all.

enum class FrontRequest {
  RUN,      // a command word follows the options
  HELP,     // no words at all, -h or --help: the usage text, exit 0
  VERSION,  // --version: "tarvik <version>", exit 0
  BAD,      // an unknown option, or -c without a path: the usage text, exit 1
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
  // The index in argv of the command word; argc when the options used up the
  // line (a RUN with no command word left is an incomplete line).
  int command_index = 1;
};

// Reads the options that precede the command word: "-c PATH", "-cPATH",
// "--config PATH", "--config=PATH", "-n", "--dry-run", "--charset NAME",
// "--charset=NAME", "--json", "-h", "--help", "--version", and "--", after
// which the next word is the command word even if it begins with "-".
// The first -h/--help/--version wins; a later -c replaces an earlier one.
// Never fails: a line it cannot use comes back as BAD.
FrontOptions parse_front_options(int argc, char** argv);
