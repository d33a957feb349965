#pragma once

#include "command/command.h"
#include "store/config_session.h"

// Runs the command that argv[1] (already folded to lower case) names, when the
// count of words suits it: its check, then the configuration opened as its row
// says, its run, and the save or release. Returns the command's result; for a
// word that names no command or a count that does not fit, 1 after the
// message (and the usage text). For "check" and "list" the second word is
// folded in place too. With RunMode::dry_run an editing command writes nothing
// (see ConfigSession).
int run_command(int argc, char** argv, RunMode mode);

// The usage lines of the commands whose lines stand in `block`, in the order
// of the list of commands.
void print_command_usage(UsageBlock block);
