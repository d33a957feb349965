#pragma once

#include <cstddef>
#include <cstdint>

// The area report of "check area", in two pieces so that the command can gather
// the subscribers of many areas in one pass over the nodes.

// Writes the lines of one 190-byte area record from the empty line up to and
// including the text "Subscribers:" (without its newline) to standard output.
void print_area_head(const uint8_t* area);

// Writes the subscriber list that follows "Subscribers:": the addresses of the
// node records at the given table positions, six to a line, and the final
// newline (a newline alone when there are none).
void print_subscribers(const uint32_t* nodes, size_t count);

// The whole report of one area record: the head and its subscribers, found by a
// walk over the node table that tests the area's bit in every node. A number
// whose bit lies beyond the nodes' area bits has no subscribers.
void print_area_report(const uint8_t* area);
