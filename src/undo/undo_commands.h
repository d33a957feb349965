#pragma once

#include "store/config_session.h"

// undo: makes the configuration before the last save the current one again.
// Opens the configuration through `session` (an edit: the edit lock and
// FastEcho's busy semaphore are held while the files change places) and returns
// the process exit code.
int cmd_undo(ConfigSession& session);
