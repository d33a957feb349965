#pragma once

// The small configuration that the load tests start from: two AKAs, two
// packers in a block of `packer_block_type`, two nodes and three areas.

#include "fecfg/fixture.h"

#include <cstdint>

namespace storetest {

inline fixture::Config load_test_config(uint16_t packer_block_type) {
  fixture::Config config;
  config.akas = {{2, 5020, 100, 0}, {2, 5020, 101, 0}};
  config.packers = {"ZIP", "ARJ"};
  config.packer_block_type = packer_block_type;
  fixture::Node node;
  node.address = {2, 5020, 1, 0};
  node.sysop_name = "Vasya";
  config.nodes = {node, node};
  fixture::Area area;
  area.name = "SU.GENERAL";
  config.areas = {area, area, area};
  return config;
}

}  // namespace storetest
