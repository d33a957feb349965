#pragma once

#include "command/command.h"

// diff: the changes from one configuration to another, record by record.
extern const CommandRow DIFF_COMMAND;
