// The usage text: what the sysop sees for a command line the tool does not accept.
#include "front/entry.h"

#include "base/message.h"

namespace {

// The text that every FastEcho batch file and robot has seen since 1999, line
// for line but for the version. "chnode <flags>" stays as it always read,
// although chnode takes a node before its parameters. The commands and options
// that came later follow it.
constexpr const char* USAGE_LINES[] = {
    "TARVIK - change fastecho 1.46 cfg in packet mode",
    "Version " TARVIK_VERSION,
    "\n  Usage:",
    "tarvik check node <mask> [<mask> ...]",
    "tarvik check area <mask> [<mask> ...]",
    "tarvik subscribe <node> <mask> [<mask> ...]",
    "tarvik unsubscribe <node> <mask> [<mask> ...]",
    "tarvik disable <node>",
    "tarvik enable <node>",
    "tarvik charea <mask> <flags>",
    "tarvik chnode <flags>",
    "tarvik rmarea <mask> [<mask> ...]",
    "tarvik rmnode <mask> [<mask> ...]",
    "tarvik addarea <name> <desc> <group> <type> <storage>",
    "tarvik addnode <node> <sysop> <passwd> <attrib> <groups> <security> [<pkt passwd>]",
    "tarvik list areas <mask> [[!]<param> ...]",
    "",
    "@<filename> means get list of masks from file",
    "",
    "  area flags:  (!<flag> - switch off)",
    "M - mandatory,",
    "S - keep seen-byes",
    "T - tiny seen-byes",
    "C - CPD",
    "R - remote changes",
    "H - hide area",
    "P - passive",
    "G[A-Z] - group",
    "",
    "  Node flags:",
    "pwd <passwd>    - set passwd",
    "pktpwd <passwd> - set pkt passwd",
    "attr <attr>     - set arcmail attr",
    "groups <groups> - set available groups",
    "level <level>   - set security level",
    "arcsize <size>  - set maximum arcmail size",
    "",
    "tarvik list nodes [<mask> ...]",
    "tarvik check config",
    "tarvik undo",
    "",
    "  Options (before or after the command word; -- ends them):",
    "-c, --config <path>  fastecho.cfg or its directory (also TARVIK_CONFIG)",
    "-n, --dry-run        show what an edit would change, write nothing",
    "--json               a report as a JSON document",
    "--charset <name>     the code page of the file's texts (also TARVIK_CHARSET)",
    "--wait <seconds>     wait at most this long for FastEcho (also TARVIK_WAIT)",
    "-h, --help           this text",
    "--version            the version",
    "",
    "See man tarvik for the environment and exit codes.",
};

}  // namespace

void print_usage() {
  for (const char* line : USAGE_LINES) out_line("%s", line);
}

// TARVIK_VERSION is the project's version, which the build gives this file.
void print_version() { out_line("tarvik %s", TARVIK_VERSION); }
