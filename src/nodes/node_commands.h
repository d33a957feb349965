#pragma once

#include "store/config_session.h"

// The node commands. Each opens the configuration through `session` once its
// arguments have passed, and returns the process exit code; the front saves or
// releases.

// check node <mask> [<mask> ...]
int cmd_check_node(ConfigSession& session, int count, char** masks);
// list nodes [<mask> ...]: every node when no mask is given
int cmd_list_nodes(ConfigSession& session, int count, char** masks);
// subscribe / unsubscribe <node> <mask> [<mask> ...]
int cmd_subscribe(ConfigSession& session, char* node, int count, char** masks, bool subscribe);
// disable / enable <node>
int cmd_set_passive(ConfigSession& session, char* node, int passive);
// chnode <node> [<parameter> <value> ...]
int cmd_chnode(ConfigSession& session, char* node, int count, char** args);
// rmnode <mask> [<mask> ...]
int cmd_rmnode(ConfigSession& session, int count, char** masks);
// addnode <node> <sysop> <passwd> <attrib> <groups> <security> [<pkt passwd>]
int cmd_addnode(ConfigSession& session, char* node, char* sysop, char* password, char* attributes, char* groups,
                char* security, char* pkt_password);
