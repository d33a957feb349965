// Not built yet.
#include "areas/area_commands.h"

int cmd_charea(char*, int, char**) { return 1; }
