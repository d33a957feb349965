// The usage text: what the sysop sees for a command line the tool does not accept.
#include "front/entry.h"

#include "base/message.h"
#include "front/dispatch.h"

namespace {

// The text that every FastEcho batch file and robot has seen since 1999, line
// for line but for the version: the heading, the commands' own lines (from the
// list of commands), and what their words mean. The commands and options that
// came later follow it.

constexpr const char* WORDS_EXPLAINED[] = {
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
};

constexpr const char* OPTIONS[] = {
    "",
    "  Options (before or after the command word; -- ends them):",
    "-c, --config <path>  fastecho.cfg or its directory (also TARVIK_CONFIG)",
    "-n, --dry-run        show what an edit would change, write nothing",
    "--json               a report as a JSON document",
    "--charset <name>     the code page of the file's texts (also TARVIK_CHARSET)",
    "--wait <seconds>     wait at most this long for FastEcho (also TARVIK_WAIT)",
    "--force              load even when the file changed since the dump",
    "-h, --help           this text",
    "--version            the version",
    "",
    "See man tarvik for the environment and exit codes.",
};

}  // namespace

void print_usage() {
  out_line("TARVIK - change fastecho 1.46 cfg in packet mode");
  out_line("Version %s", TARVIK_VERSION);
  out_line("\n  Usage:");
  print_command_usage(UsageBlock::original);
  for (const char* line : WORDS_EXPLAINED) out_line("%s", line);
  print_command_usage(UsageBlock::later);
  for (const char* line : OPTIONS) out_line("%s", line);
}

// TARVIK_VERSION is the project's version, which the build gives this file.
void print_version() { out_line("tarvik %s", TARVIK_VERSION); }
