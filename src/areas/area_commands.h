#pragma once

#include "command/command.h"

// The area commands, each in a file of its own.
extern const CommandRow CHECK_AREA_COMMAND;  // check area <mask> [<mask> ...]
extern const CommandRow CHAREA_COMMAND;      // charea <mask> <flags> [...]
extern const CommandRow RMAREA_COMMAND;      // rmarea <mask> [<mask> ...]
extern const CommandRow ADDAREA_COMMAND;     // addarea <name> <desc> <group> <type> <storage> [<value>]
extern const CommandRow LIST_AREAS_COMMAND;  // list areas <mask> [[!]<param> ...]
