#pragma once

#include "command/command.h"

// undo: makes the configuration before the last save the current one again,
// and the changed one fastecho.bak.
extern const CommandRow UNDO_COMMAND;
