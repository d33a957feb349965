#pragma once

#include "store/config_store.h"

// The lines a dry run prints for the records the command would change: the
// changed configuration is written to a scratch file and compared with the
// file on disk by the comparison of "tarvik diff", so that the two always
// agree. "+ node 2:5020/99" shows as "would add node 2:5020/99", "- area
// RU.OLD" as "would remove area RU.OLD", "~ node 2:5020/777: level 10 -> 20"
// as "would change node 2:5020/777: level 10 -> 20". Both files are held in
// memory meanwhile. Returns 0, or the exit code after the message (a file
// that cannot be read or written).
int show_dry_run_changes(const ConfigLocation& location);
