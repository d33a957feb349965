// Not built yet.
#include "nodes/node_commands.h"

int cmd_set_passive(char*, int) { return 1; }
