// Not built yet.
#include "areas/area_commands.h"

int cmd_addarea(char*, char*, char*, char*, char*, char*) { return 1; }
