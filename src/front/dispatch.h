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
int run_command(int argc, char** argv, RunMode mode, const ConfigLocation& location);

// Whether a line the tool cannot take shows the usage text after its message:
// on the command line it does, inside a batch it does not.
enum class UsageText { shown, left_out };

// The row that argv[1] (and for "check" and "list" argv[2], folded in place)
// names, when the count of words suits it, with `words` set to the words after
// the command's own. nullptr after the message for a line that names no
// command or has a count that does not fit.
const CommandRow* find_command(int argc, char** argv, CommandWords& words, UsageText usage);

// What comes before the configuration is opened: the command's check, then its
// masks (standard input read to its end where a mask word is "@-"). Returns 0,
// or the exit code after the message.
int prepare_command(const CommandRow& row, CommandWords& words);

// The usage lines of the commands whose lines stand in `block`, in the order
// of the list of commands.
void print_command_usage(UsageBlock block);
