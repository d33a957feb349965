#pragma once

// The area commands. Each returns the process exit code.

// check area <mask> [<mask> ...]
int cmd_check_area(int count, char** masks);
// charea <mask> [<flags> ...]
int cmd_charea(char* mask, int count, char** flags);
// rmarea <mask> [<mask> ...]
int cmd_rmarea(int count, char** masks);
// addarea <name> <desc> <group> <type> <storage> [<value>]
int cmd_addarea(char* name, char* description, char* group, char* type, char* storage,
                char* storage_value);
// list areas <mask> [[!]<param> ...]
int cmd_list_areas(char* mask, int count, char** params);
