#pragma once

#include "store/config_session.h"

// The commands that look at the configuration as a whole. Each returns the
// process exit code.

// check config: one line per inconsistency found, then the count. Returns 0
// when nothing was found, 3 when something was, or the load's code.
int cmd_check_config(ConfigSession& session);
