#pragma once

#include "store/config_session.h"

// Runs the command that argv[1] (already folded to lower case) names, when the
// argument count suits it. Returns the command's result; prints the usage text
// and returns 1 for a word that names no command or a count that does not fit.
// For "check" and "list" the second word is folded in place too. With
// RunMode::dry_run an editing command writes nothing (see ConfigSession).
int run_command(int argc, char** argv, RunMode mode);
