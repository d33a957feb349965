#pragma once

#include "command/command.h"

// check config: one line per inconsistency found, then the count. Exits 0 when
// nothing was found, 3 when something was, or with the load's code.
extern const CommandRow CHECK_CONFIG_COMMAND;
