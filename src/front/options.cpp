// The options a sysop or a script puts on the command line.
#include "front/options.h"

#include "base/ascii.h"
#include "base/message.h"

#include <getopt.h>

#include <cstring>

namespace {

// The values getopt_long gives the options that have no letter.
enum LongOnly { CHARSET = 256, JSON, VERSION, WAIT, FORCE };

constexpr option LONG_OPTIONS[] = {
    {"config", required_argument, nullptr, 'c'},  {"dry-run", no_argument, nullptr, 'n'},
    {"help", no_argument, nullptr, 'h'},          {"charset", required_argument, nullptr, CHARSET},
    {"json", no_argument, nullptr, JSON},         {"version", no_argument, nullptr, VERSION},
    {"wait", required_argument, nullptr, WAIT},   {"force", no_argument, nullptr, FORCE},
    {nullptr, 0, nullptr, 0},
};

// "-" first: every word that is no option comes back in its place (code 1),
// whatever POSIXLY_CORRECT says, so that the words keep their order. ":" next:
// a missing value is told apart from an unknown option, and getopt itself
// prints nothing.
constexpr char SHORT_OPTIONS[] = "-:c:nh";

// The option's names, for a message.
const char* option_name(int code) {
  switch (code) {
    case 'c': return "-c/--config";
    case CHARSET: return "--charset";
    default: return "--wait";
  }
}

// What an option's value must be, for the message when it is missing.
const char* value_kind(int code) {
  switch (code) {
    case 'c': return "a path";
    case CHARSET: return "a character set";
    default: return "a number of seconds";
  }
}

FrontOptions bad(FrontOptions options) {
  options.request = FrontRequest::BAD;
  return options;
}

}  // namespace

std::optional<unsigned> parse_wait_seconds(const char* text) {
  if (text == nullptr || text[0] == '\0') return std::nullopt;
  unsigned value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (!is_digit(*p)) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(*p - '0');
    if (value > WAIT_SECONDS_MAX) return std::nullopt;
  }
  return value;
}

FrontOptions parse_front_options(int argc, char** argv) {
  FrontOptions options;
  // A fresh scan, also when an earlier one ran in this process.
  optind = 0;
  opterr = 0;
  for (;;) {
    const int code = getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS, nullptr);
    if (code == -1) break;
    switch (code) {
      case 1:
        options.words.push_back(optarg);
        break;
      case 'h':
        options.request = FrontRequest::HELP;
        return options;
      case VERSION:
        options.request = FrontRequest::VERSION;
        return options;
      case 'n':
        options.dry_run = true;
        break;
      case JSON:
        options.json = true;
        break;
      case FORCE:
        options.force = true;
        break;
      case 'c':
      case CHARSET:
      case WAIT:
        // An empty value is a missing one: an unset variable in a batch file.
        if (optarg[0] == '\0') {
          err_cli("option '%s' needs %s", option_name(code), value_kind(code));
          return bad(options);
        }
        if (code == 'c') options.config = optarg;
        if (code == CHARSET) options.charset = optarg;
        if (code == WAIT) {
          options.wait_seconds = parse_wait_seconds(optarg);
          if (!options.wait_seconds) {
            err_cli("--wait needs a number of seconds (0 to %u), not '%s'", WAIT_SECONDS_MAX, optarg);
            return bad(options);
          }
        }
        break;
      case ':':
        // mingw-w64's getopt_long also says ':' for a value given to an
        // option that takes none ("--json=yes"): that is no option of ours.
        if (optopt != 'c' && optopt != CHARSET && optopt != WAIT) {
          err_cli("unknown option '%s'", argv[optind - 1]);
          return bad(options);
        }
        err_cli("option '%s' needs %s", option_name(optopt), value_kind(optopt));
        return bad(options);
      default:
        // An unknown letter of a group ("-nx") is named alone; a long option
        // by the whole word (also "--json=x", a value for one that takes none).
        if (optopt > 0 && optopt < 128) {
          err_cli("unknown option '-%c'", static_cast<char>(optopt));
        } else {
          err_cli("unknown option '%s'", argv[optind - 1]);
        }
        return bad(options);
    }
  }
  // The words after "--".
  for (int i = optind; i < argc; ++i) options.words.push_back(argv[i]);
  return options;
}
