// Not built yet.
#include "areas/area_commands.h"

int cmd_rmarea(int, char**) { return 1; }
