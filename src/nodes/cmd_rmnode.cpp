// Not built yet.
#include "nodes/node_commands.h"

int cmd_rmnode(int, char**) { return 1; }
