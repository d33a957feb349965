#pragma once

// The node commands. Each returns the process exit code.

// check node <mask> [<mask> ...]
int cmd_check_node(int count, char** masks);
// subscribe / unsubscribe <node> <mask> [<mask> ...]
int cmd_subscribe(char* node, int count, char** masks, bool subscribe);
// disable / enable <node>
int cmd_set_passive(char* node, int passive);
// chnode <node> [<parameter> <value> ...]
int cmd_chnode(char* node, int count, char** args);
// rmnode <mask> [<mask> ...]
int cmd_rmnode(int count, char** masks);
// addnode <node> <sysop> <passwd> <attrib> <groups> <security> [<pkt passwd>]
int cmd_addnode(char* node, char* sysop, char* password, char* attributes, char* groups,
                char* security, char* pkt_password);
