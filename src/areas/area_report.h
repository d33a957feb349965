#pragma once

#include "addr/address.h"
#include "base/text_cache.h"
#include "text/json_report.h"

#include <cstddef>
#include <cstdint>

// The area report of "check area", in two pieces so that the command can gather
// the subscribers of many areas in one pass over the nodes.

// The output of one run of "check area": the texts it writes many times and,
// in JSON mode, the document.
struct AreaReport {
  // `budget_bytes` bounds the cache of texts, as TextCache's does.
  explicit AreaReport(size_t budget_bytes) : addresses(budget_bytes) {}

  // The texts " <address>" (in JSON mode the address alone) of the nodes in
  // subscriber lists, by node table position, made the first time a node is
  // listed: in "check area all" each node's address is written once for every
  // area it has.
  TextCache addresses;
  // The texts of the system's own addresses by aka_index.
  TextCache aka_texts;
  // The lines of an area's seven flags shown last, by the flags' values.
  TextCache flag_texts;
  JsonList json;
};

// Writes the lines of one 190-byte area record from the empty line up to and
// including the text "Subscribers:" (without its newline) to standard output;
// in JSON mode writes the area's object up to its list of subscribers.
void print_area_head(const uint8_t* area, AreaReport& report);

// An area's subscriber list as "check area" gathers it: the nodes' table
// positions, in node table order, and their addresses, taken while the
// gathering read their records, so that printing a list never reads the node
// table again out of order. The addresses are held either one for each entry,
// or one for each node of the table.
struct SubscriberList {
  const uint16_t* nodes = nullptr;
  size_t count = 0;
  const FtnAddress* entry_addresses = nullptr;  // [k]: the address of nodes[k]; or else
  const FtnAddress* node_addresses = nullptr;   // [position]: the address of every node

  const FtnAddress& address(size_t k) const {
    return entry_addresses != nullptr ? entry_addresses[k] : node_addresses[nodes[k]];
  }
};

// Writes the subscriber list that follows "Subscribers:": the addresses of the
// given nodes, six to a line, and the final newline (a newline alone when there
// are none). In JSON mode the list and the end of the area's object.
void print_subscribers(const SubscriberList& list, AreaReport& report);

// The whole report of one area record: the head and its subscribers, found by a
// walk over the node table that tests the area's bit in every node. A number
// whose bit lies beyond the nodes' area bits has no subscribers.
void print_area_report(const uint8_t* area, AreaReport& report);

// The fields that "list areas" gives each area in its JSON form: "name",
// "description", "type", "storage", "path" (null but for MSG, Squish and JAM),
// "board" (null but for HMB) and "group". Texts are UTF-8.
JsonObject area_summary_json(const uint8_t* area);
