#pragma once

#include <cstdint>
#include <string>

// The one node that a command edits, given by its address.

// Checks the address text before anything is loaded: it must name one node
// ("%s is not valid ftn-address!" for a text that is no address, has a number
// above 65535, a '*' or a second separator). Returns 0, or 1 after the message.
int check_target_node(const char* node_text);

// Once the configuration is open: completes the checked address from the main
// address and finds the first node record with exactly that address - the one
// FastEcho itself uses; later duplicates are left alone. Returns 0 with `index`
// set, or 1 after `no_such_user` ("no such user" for subscribe, "No such user"
// for the others, as FastEcho's tools word it).
int find_target_node(const char* node_text, const char* no_such_user, uint32_t& index);

// The address of the node record at `index` as the reports write it
// ("2:5020/1234.5", no ".0" for a node), for the lines that name a changed node.
std::string node_address_text(uint32_t index);
