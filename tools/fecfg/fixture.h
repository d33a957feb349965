#pragma once

// Builds fastecho.cfg files for the tests, the sample and the benchmarks.
// Deliberately independent of the tool's own layout code: every field is put at
// its offset here, by this file alone, so a wrong offset in the tool shows up as
// a difference. Every byte that the tool does not interpret is filled with
// non-zero filler (also the bytes behind the NUL of text fields), so a byte that
// the tool fails to carry through shows up too.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

struct Address {
  uint16_t zone = 0, net = 0, node = 0, point = 0;
};

struct Node {
  Address address;
  std::optional<Address> arc_dest;  // default: filler bytes
  uint8_t aka_index = 0;
  uint8_t flags = 0;        // bit 0 passive, bit 1 added by the tool
  uint8_t arc_attr = 0;     // bits 0-1 mode, bit 2 direct
  uint8_t packer = 0;       // packer index in bits 1-4
  std::string pkt_password;
  std::string password;
  uint16_t security_level = 0;
  uint8_t groups[4] = {0, 0, 0, 0};
  uint16_t arc_size = 0;
  std::string sysop_name;
  std::vector<uint16_t> areas;  // area numbers whose bit is set
  // When true, the uninterpreted bytes are 0 (as in a record addnode creates)
  // instead of filler, and so are the bytes behind the NULs of the text fields.
  bool zero_filled = false;
};

struct Area {
  std::string name;
  uint16_t board = 0;
  uint16_t number = 0;
  uint16_t read_security = 0, write_security = 0;
  uint8_t aka_index = 0;
  uint8_t group = 0;
  uint8_t type = 0;     // bits 4-7 of the kind byte
  uint8_t storage = 0;  // bits 0-3 of the kind byte
  uint8_t flags = 0, flags2 = 0;
  int16_t days = 0, messages = 0, recv_days = 0;
  std::string path;
  std::string description;
  bool zero_filled = false;  // as for Node
};

struct GroupDefault {
  GroupDefault() = default;
  GroupDefault(uint8_t group_index, Area area, std::vector<uint16_t> linked = {})
      : group(group_index), area_template(std::move(area)), nodes(std::move(linked)) {}

  uint8_t group = 0;
  Area area_template;
  // Node positions linked by default to new areas of the group: their bits are
  // set in the node bit set that fills the entry behind the template (bytes 206
  // to the entry's end; bit i in byte i / 8, most significant bit first). The
  // rest of the bit set is 0; positions beyond the entry are dropped.
  std::vector<uint16_t> nodes;
};

// A forward-AreaFix record (160 bytes): AreaFix requests for areas that this
// system lacks go to the uplink at node position `uplink`, as the file
// `request_file`. The rest of the record is filler.
struct ForwardAreaFix {
  uint16_t uplink = 0;
  std::string request_file;
};

// A raw extension block; `data` is written as it stands.
struct Block {
  uint16_t type = 0;
  std::vector<uint8_t> data;
};

Block aka_block(const std::vector<Address>& akas);
// FastEcho 1.46 keeps its packers in a block of type 0x100A; its DOS tools,
// and the small-memory build of tarvik, read them from type 0x000A.
constexpr uint16_t PACKER_BLOCK_TYPE = 0x100A;
constexpr uint16_t DOS_PACKER_BLOCK_TYPE = 0x000A;
Block packer_block(const std::vector<std::string>& packer_names, uint16_t type = PACKER_BLOCK_TYPE);
// Entries of `entry_size` bytes (at least 206): the group byte, filler, the
// template, the node bit set.
Block group_defaults_block(const std::vector<GroupDefault>& entries, uint16_t entry_size = 206);
// Block type 13: the records one after the other.
Block forward_areafix_block(const std::vector<ForwardAreaFix>& records);

struct Config {
  uint16_t revision = 6;
  std::string semaphore_dir;
  uint16_t max_areas = 512;
  uint16_t max_node_count = 256;
  uint16_t node_record_size = 95 + 64;  // 512 area bits
  uint16_t area_record_size = 190;
  uint16_t group_default_size = 206;
  std::optional<uint8_t> aka_count;           // default: the number of akas
  std::optional<uint8_t> group_default_count; // default: the number of group defaults
  std::optional<uint8_t> forward_count;       // default: the number of forwards
  std::vector<Address> akas;
  std::vector<std::string> packers;
  uint16_t packer_block_type = PACKER_BLOCK_TYPE;
  std::vector<GroupDefault> group_defaults;
  std::vector<ForwardAreaFix> forwards;
  // The extension area; when empty, it is built from akas, packers,
  // group_defaults and forwards (AKA block, packer block if any packers,
  // group-defaults block if any, forward-AreaFix block if any), in that order.
  std::vector<Block> blocks;
  std::vector<Node> nodes;
  std::vector<Area> areas;
  // Overrides for damaged files; default: the true counts and sizes.
  std::optional<uint16_t> node_count;
  std::optional<uint16_t> area_count;
  std::optional<uint32_t> extension_size;
};

// The bytes of the file.
std::vector<uint8_t> build(const Config& config);

// The filler byte at a file offset (never 0).
uint8_t filler(size_t offset);

// A node record alone (node_record_size bytes), and an area record (190 bytes),
// laid out as build() lays them out at file offset `offset`.
std::vector<uint8_t> node_bytes(const Node& node, uint16_t node_record_size, size_t offset);
std::vector<uint8_t> area_bytes(const Area& area, size_t offset);

// Parses the readable description of a configuration (see tools/sample.fecfg)
// into a Config; false with a message in `error` when a line is not understood.
bool parse_description(const std::string& text, Config& out, std::string& error);

}  // namespace fixture
