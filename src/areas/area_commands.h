#pragma once

#include "store/config_session.h"

// The area commands. Each opens the configuration through `session` once its
// arguments have passed, and returns the process exit code; the front saves or
// releases.

// check area <mask> [<mask> ...]
int cmd_check_area(ConfigSession& session, int count, char** masks);
// charea <mask> [<flags> ...]
int cmd_charea(ConfigSession& session, char* mask, int count, char** flags);
// rmarea <mask> [<mask> ...]
int cmd_rmarea(ConfigSession& session, int count, char** masks);
// addarea <name> <desc> <group> <type> <storage> [<value>]
int cmd_addarea(ConfigSession& session, char* name, char* description, char* group, char* type, char* storage,
                char* storage_value);
// list areas <mask> [[!]<param> ...]
int cmd_list_areas(ConfigSession& session, char* mask, int count, char** params);
