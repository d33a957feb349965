// Not built yet.
#include "areas/area_commands.h"

int cmd_check_area(int, char**) { return 1; }
