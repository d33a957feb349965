// Not built yet.
#include "nodes/node_commands.h"

int cmd_chnode(char*, int, char**) { return 1; }
