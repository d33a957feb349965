#pragma once

// The configurations the benchmark measures, built with the fixture writer:
// a large system (4000 nodes, 15000 areas) and the format's maximum (65535
// nodes, 16384 areas), with realistic names, paths, descriptions and
// subscriptions, and the arguments each command is run with on them.

#include <cstdint>
#include <string>
#include <vector>

#include "fecfg/fixture.h"

namespace bench {

struct Shape {
  std::string label;  // e.g. "large", for file names and the table
  uint16_t nodes = 0, areas = 0;
  uint16_t max_node_count = 0, max_areas = 0;
  int subscriptions = 0;  // area bits set in every node record
};

// What the editing commands work on: all of them change the file.
struct Targets {
  std::string node;          // an active node, with subscriptions
  std::string passive_node;  // a passive node, for enable
  std::string removed_node;  // a node for rmnode
  std::string new_node;      // an address no record carries, for addnode
  std::string subscribe_area;    // an area `node` is not subscribed to
  std::string unsubscribe_area;  // an area `node` is subscribed to
  std::string charea_area;       // an area that is not mandatory
  std::string removed_area;      // an echomail area for rmarea
  bool nodes_full = false, areas_full = false;  // addnode / addarea are refused
};

Shape large_shape();
Shape maximum_shape();

// The description of a configuration of `shape`; its semaphore directory is
// "$[TARVIK_BENCH_SEM]", so one file serves every run directory.
fixture::Config make_config(const Shape& shape, Targets& targets);

// `count` command lines for one batch on `config`, as a robot sends them: a
// subscribe, a chnode and an unsubscribe in turn, each for a node of its own
// spread over the table, each of which changes the file (an area the node
// lacks, a new level, an area it has). Words are separated by one blank.
std::vector<std::string> batch_lines(const fixture::Config& config, int count);

}  // namespace bench
