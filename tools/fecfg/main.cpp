// fecfg_gen <description> <fastecho.cfg>: builds a configuration file from a
// readable description.
#include "fecfg/fixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>

// Reads the whole description into memory, parses it into a Config and writes the bytes build()
// lays out, returning 1 at the first failure it detects.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fecfg_gen <description> <fastecho.cfg>\n");
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "fecfg_gen: can't read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  fixture::Config config;
  std::string error;
  if (!fixture::parse_description(text.str(), config, error)) {
    std::fprintf(stderr, "fecfg_gen: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes = fixture::build(config);
  // Opened only once parsing has succeeded, since trunc empties an existing file: a bad
  // description leaves the old output untouched.
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Also catches a failed open, which leaves the stream failed through write().
  if (!out) {
    std::fprintf(stderr, "fecfg_gen: can't write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
