#pragma once

#include "command/command.h"

// dump, load and edit: the configuration as a JSON document, and back.
extern const CommandRow DUMP_COMMAND;
extern const CommandRow LOAD_COMMAND;
extern const CommandRow EDIT_COMMAND;
