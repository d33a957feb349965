#pragma once

#include "base/text_cache.h"

#include <cstddef>
#include <cstdint>

// The area report of "check area", in two pieces so that the command can gather
// the subscribers of many areas in one pass over the nodes.

// Writes the lines of one 190-byte area record from the empty line up to and
// including the text "Subscribers:" (without its newline) to standard output.
void print_area_head(const uint8_t* area);

// The texts " <address>" of the nodes in subscriber lists, by node table
// position, made the first time a node is listed: in "check area all" each
// node's address is written once for every area it has. One per run.
struct SubscriberTexts {
  TextCache addresses;
};

// Writes the subscriber list that follows "Subscribers:": the addresses of the
// node records at the given table positions, six to a line, and the final
// newline (a newline alone when there are none).
void print_subscribers(const uint32_t* nodes, size_t count, SubscriberTexts& texts);

// The whole report of one area record: the head and its subscribers, found by a
// walk over the node table that tests the area's bit in every node. A number
// whose bit lies beyond the nodes' area bits has no subscribers.
void print_area_report(const uint8_t* area, SubscriberTexts& texts);
