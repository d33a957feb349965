#pragma once

#include "store/config_session.h"

#include <cstdint>
#include <string>

// The start of every command that edits one node given by its address. The
// address text is checked first, before anything is loaded: it must name one
// node ("%s is not valid ftn-address!" for a text that is no address, has a
// number above 65535, a '*' or a second separator). Then the configuration is
// loaded with the busy semaphore, the address completed from the main address,
// and the first node record with exactly that address found - the one FastEcho
// itself uses; later duplicates are left alone.
// Returns 0 with `index` set, or the exit code after the message: 1 for the
// refusals above or `no_such_user` ("no such user" for subscribe, "No such
// user" for the others, as FastEcho's tools word it), else the load's own.
int open_target_node(ConfigSession& session, const char* node_text, const char* no_such_user, uint32_t& index);

// The address of the node record at `index` as the reports write it
// ("2:5020/1234.5", no ".0" for a node), for the lines that name a changed node.
std::string node_address_text(uint32_t index);
