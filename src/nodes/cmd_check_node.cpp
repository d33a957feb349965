// Not built yet.
#include "nodes/node_commands.h"

int cmd_check_node(int, char**) { return 1; }
