#pragma once

#include "command/command.h"

// batch [<file> | -]: the command lines of a script, one a line, applied in
// order to one loaded configuration with one hold of the lock and FastEcho's
// semaphore and one save; a line that fails stops the batch, and nothing is
// written.
extern const CommandRow BATCH_COMMAND;
