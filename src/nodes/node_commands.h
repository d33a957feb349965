#pragma once

#include "command/command.h"

// The node commands, each in a file of its own.
extern const CommandRow CHECK_NODE_COMMAND;   // check node <mask> [<mask> ...]
extern const CommandRow LIST_NODES_COMMAND;   // list nodes [<mask> ...]: every node without a mask
extern const CommandRow SUBSCRIBE_COMMAND;    // subscribe <node> <mask> [<mask> ...]
extern const CommandRow UNSUBSCRIBE_COMMAND;  // unsubscribe <node> <mask> [<mask> ...]
extern const CommandRow DISABLE_COMMAND;      // disable <node>
extern const CommandRow ENABLE_COMMAND;       // enable <node>
extern const CommandRow CHNODE_COMMAND;       // chnode <node> <parameter> <value> [...]
extern const CommandRow RMNODE_COMMAND;       // rmnode <mask> [<mask> ...]
extern const CommandRow ADDNODE_COMMAND;      // addnode <node> <sysop> <passwd> <attrib> <groups> <security> [<pkt>]
