#pragma once

#include <cstdint>

// The start of every command that edits one node given by its address: loads the
// configuration with the busy semaphore, parses the address as typed (completed
// from the main address) and finds the first node record with it - the one
// FastEcho itself uses; later duplicates are left alone.
// Returns 0 with `index` set, or the exit code after the message: the load's own,
// "%s is not valid ftn-address!", or `no_such_user` ("no such user" for
// subscribe, "No such user" for the others, as FastEcho's tools word it).
// The configuration is released on every refusal.
int open_target_node(const char* node_text, const char* no_such_user, uint32_t& index);
