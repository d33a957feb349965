#pragma once

// A mid-size configuration made at random from a fixed seed, for comparing the
// reports with a plain reference formatting of the same description: every
// field over its range (texts as long as their fields, points and point 0,
// negative counters, unknown types and storages, AKA and packer indexes beyond
// their blocks, groups beyond the 32), area names that repeat in another case,
// area numbers that repeat or lie beyond the nodes' bits, and nodes with none,
// a few and many areas, so that the subscriber lists wrap and the report of
// "check area all" needs more than one pass over the nodes.

#include "base/message.h"
#include "fecfg/fixture.h"
#include "harness/command_run.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace generated {

// A small generator of its own, so that the configuration is the same with
// every standard library.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15u + 1) {}
  uint32_t next() {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return static_cast<uint32_t>(state_ >> 33);
  }
  // A number from 0 to `bound` - 1.
  uint32_t below(uint32_t bound) { return next() % bound; }
  bool chance(uint32_t percent) { return below(100) < percent; }
  std::string text(size_t max_length, const char* alphabet) {
    const std::string letters = alphabet;
    std::string out(below(static_cast<uint32_t>(max_length) + 1), ' ');
    for (char& c : out) c = letters[below(static_cast<uint32_t>(letters.size()))];
    return out;
  }

 private:
  uint64_t state_;
};

constexpr uint16_t AREA_BITS = 1024;  // 128 bytes of area bits in every node
constexpr const char* NAME_LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcxyz0123456789._-!";
constexpr const char* TEXT_LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,:\\-";

inline fixture::Config make_config(uint64_t seed, size_t nodes, size_t areas) {
  Random random(seed);
  fixture::Config config;
  config.max_areas = AREA_BITS;
  config.max_node_count = 4000;
  config.node_record_size = 95 + AREA_BITS / 8;
  config.akas = {{2, 5020, 1234, 0}, {21, 1, 121, 0}, {65535, 65535, 65535, 65535}};
  config.packers = {"ZIP", "ARJ", "A-PACKER-NAME-THAT-IS-LONG"};
  // The block type from which the build under test reads its packers.
  config.packer_block_type = tested_packer_block_type();
  auto address = [&] {
    fixture::Address a;
    a.zone = static_cast<uint16_t>(random.chance(5) ? 65535 : 1 + random.below(6));
    a.net = static_cast<uint16_t>(random.chance(5) ? 65535 : random.below(30000));
    a.node = static_cast<uint16_t>(random.below(65536));
    a.point = static_cast<uint16_t>(random.chance(50) ? 0 : random.below(65536));
    return a;
  };
  for (size_t i = 0; i < areas; ++i) {
    fixture::Area area;
    // Some names come back in another case: exact masks find both.
    if (i > 0 && random.chance(8)) {
      area.name = config.areas[random.below(static_cast<uint32_t>(i))].name;
      for (char& c : area.name)
        if (random.chance(50)) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : (c >= 'A' && c <= 'Z' ? c + 32 : c));
    } else {
      area.name = "A" + std::to_string(i) + "." + random.text(random.chance(5) ? 60 : 20, NAME_LETTERS);
    }
    area.board = static_cast<uint16_t>(random.below(65536));
    // Mostly numbers of their own; a few repeat, a few have no bit in the nodes.
    if (random.chance(3))
      area.number = static_cast<uint16_t>(AREA_BITS + random.below(65536 - AREA_BITS));
    else
      area.number = static_cast<uint16_t>(random.chance(5) ? random.below(AREA_BITS) : i % AREA_BITS);
    area.read_security = static_cast<uint16_t>(random.below(65536));
    area.write_security = static_cast<uint16_t>(random.below(65536));
    area.aka_index = static_cast<uint8_t>(random.below(5));
    area.group = static_cast<uint8_t>(random.below(40));
    area.type = static_cast<uint8_t>(random.below(8));
    area.storage = static_cast<uint8_t>(random.below(10));
    area.flags = static_cast<uint8_t>(random.below(256));
    area.flags2 = static_cast<uint8_t>(random.below(256));
    area.days = static_cast<int16_t>(random.below(65536) - 32768);
    area.messages = static_cast<int16_t>(random.below(65536) - 32768);
    area.recv_days = static_cast<int16_t>(random.below(65536) - 32768);
    area.path = random.text(60, TEXT_LETTERS);
    area.description = random.text(56, TEXT_LETTERS);
    config.areas.push_back(area);
  }
  for (size_t i = 0; i < nodes; ++i) {
    fixture::Node node;
    node.address = address();
    node.aka_index = static_cast<uint8_t>(random.below(5));
    node.flags = static_cast<uint8_t>(random.below(256));
    node.arc_attr = static_cast<uint8_t>(random.below(256));
    node.packer = static_cast<uint8_t>(random.chance(20) ? 15 << 1 | random.below(2) : random.below(256));
    node.pkt_password = random.text(10, TEXT_LETTERS);
    node.password = random.text(10, TEXT_LETTERS);
    node.security_level = static_cast<uint16_t>(random.below(65536));
    for (uint8_t& g : node.groups) g = static_cast<uint8_t>(random.chance(10) ? 0xFF : random.below(256));
    node.arc_size = static_cast<uint16_t>(random.below(65536));
    node.sysop_name = random.text(40, TEXT_LETTERS);
    const uint32_t subscriptions = random.chance(10) ? 0 : random.chance(5) ? 400 : random.below(120);
    for (uint32_t k = 0; k < subscriptions; ++k) node.areas.push_back(static_cast<uint16_t>(random.below(AREA_BITS)));
    config.nodes.push_back(node);
  }
  return config;
}

// The text of a field as a report shows it: up to the field's width (a text as
// long as its field has no NUL).
inline std::string field(const std::string& text, size_t width) { return text.substr(0, width); }

inline bool has_area(const fixture::Node& node, uint16_t number) {
  if (number >= AREA_BITS) return false;
  for (uint16_t n : node.areas)
    if (n == number) return true;
  return false;
}

inline std::string address_text(const fixture::Address& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) +
         (a.point != 0 ? "." + std::to_string(a.point) : "");
}

// The AKA of index `index` as the reports show it: 0:0/0 beyond the AKAs.
inline std::string aka_text(const fixture::Config& config, unsigned index) {
  if (index >= config.akas.size()) return "0:0/0";
  return address_text(config.akas[index]);
}

// The reference formatting: printf of one line and its newline, appended to `out`.
inline void line(std::string& out, const char* format, ...) PRINTF_LIKE(2, 3);
inline void line(std::string& out, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  out += text;
  out += '\n';
}

inline char group_char(unsigned index) { return static_cast<char>(index < 26 ? 'A' + index : index + 23); }

}  // namespace generated
