// Not built yet.
#include "nodes/node_commands.h"

int cmd_subscribe(char*, int, char**, bool) { return 1; }
