#pragma once

// The bundled sample configuration (tools/sample.fecfg), built by the fixture
// writer: what the README's examples and the packaged example file are made of.

#include "fecfg/fixture.h"
#include "harness/command_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The sample's bytes; a failure of the test (and no bytes) when its
// description does not parse.
inline std::vector<uint8_t> sample_config_bytes() {
  std::ifstream in(std::string(SOURCE_DIR) + "/tools/sample.fecfg");
  std::stringstream text;
  text << in.rdbuf();
  fixture::Config config;
  std::string error;
  if (!in || !fixture::parse_description(text.str(), config, error)) {
    ADD_FAILURE() << "tools/sample.fecfg: " << error;
    return {};
  }
  // The small build's systems keep their packers in the DOS tools' block type.
  config.packer_block_type = tested_packer_block_type();
  return fixture::build(config);
}
