// Not built yet.
#include "areas/area_commands.h"

int cmd_list_areas(char*, int, char**) { return 1; }
