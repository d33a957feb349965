// Not built yet.
#include "nodes/node_commands.h"

int cmd_addnode(char*, char*, char*, char*, char*, char*, char*) { return 1; }
