// Lays out fastecho.cfg files byte by byte for the tests, the sample and the
// benchmarks.
//
// The offsets below are FastEcho 1.46's (configuration revision 6), written out
// here on purpose instead of taken from the tool's layout code: the point of a
// fixture is to disagree with the tool when the tool is wrong.
//
// Filler: every byte that the tool has no business interpreting gets a non-zero
// value that depends on where it lies, so a byte that is lost, moved or zeroed
// by the tool shows up in a byte comparison. Header bytes and record bytes use
// their file offset; bytes inside extension blocks use their position in the
// block's data, mixed with the block type (a block is built before its place in
// the file is known, and a block built by the helpers below must come out the
// same whether build() makes it or a test hands it in).
//
// Text fields: a text shorter than its field is written with its NUL, and the
// bytes behind the NUL keep their filler (or 0 in a zero-filled record). A text
// as long as the field or longer fills the field without a NUL; tests of
// unterminated fields rely on that.
#include "fecfg/fixture.h"

#include <algorithm>
#include <cstring>

namespace fixture {

namespace {

constexpr size_t HEADER_SIZE = 4644;
constexpr size_t AREA_SIZE = 190;
constexpr size_t NODE_FIXED_SIZE = 95;
constexpr size_t AKA_ENTRY_SIZE = 42;
constexpr size_t PACKER_ENTRY_SIZE = 74;
constexpr size_t GROUP_TEMPLATE_OFFSET = 16;
constexpr size_t GROUP_NODE_BITS_OFFSET = 206;
constexpr size_t FORWARD_RECORD_SIZE = 160;
constexpr size_t FORWARD_FILE_OFFSET = 4;
constexpr size_t FORWARD_FILE_WIDTH = 56;

// Header offsets.
constexpr size_t H_REVISION = 0;
constexpr size_t H_NODE_COUNT = 6;
constexpr size_t H_AREA_COUNT = 8;
constexpr size_t H_SEMAPHORE_DIR = 908;
constexpr size_t H_SEMAPHORE_DIR_END = 3230;  // next field the tool reads
constexpr size_t H_FORWARD_COUNT = 3230;
constexpr size_t H_GROUP_DEFAULT_COUNT = 3231;
constexpr size_t H_AKA_COUNT = 3250;
constexpr size_t H_AREA_RECORD_SIZE = 4630;
constexpr size_t H_GROUP_DEFAULT_SIZE = 4632;
constexpr size_t H_MAX_AREAS = 4634;
constexpr size_t H_MAX_NODE_COUNT = 4636;
constexpr size_t H_NODE_RECORD_SIZE = 4638;
constexpr size_t H_EXTENSION_SIZE = 4640;

constexpr uint16_t AKA_BLOCK = 0x0007;
constexpr uint16_t GROUP_DEFAULTS_BLOCK = 0x0006;
constexpr uint16_t FORWARD_AREAFIX_BLOCK = 0x000D;

// Writes into a byte vector at absolute positions; positions past the end are
// dropped, so a short (damaged) record size never writes out of bounds.
class Writer {
 public:
  explicit Writer(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  void u8(size_t at, uint8_t v) {
    if (at < bytes_.size()) bytes_[at] = v;
  }
  void u16(size_t at, uint16_t v) {
    u8(at, static_cast<uint8_t>(v & 0xFF));
    u8(at + 1, static_cast<uint8_t>(v >> 8));
  }
  void u32(size_t at, uint32_t v) {
    u16(at, static_cast<uint16_t>(v & 0xFFFF));
    u16(at + 2, static_cast<uint16_t>(v >> 16));
  }
  void address(size_t at, const Address& a) {
    u16(at, a.zone);
    u16(at + 2, a.net);
    u16(at + 4, a.node);
    u16(at + 6, a.point);
  }
  void text(size_t at, size_t width, const std::string& s) {
    size_t n = std::min(s.size(), width);
    for (size_t i = 0; i < n; ++i) u8(at + i, static_cast<uint8_t>(s[i]));
    if (n < width) u8(at + n, 0);
  }

 private:
  std::vector<uint8_t>& bytes_;
};

// Filler for byte `index` of the data of a block of `type`.
uint8_t block_filler(uint16_t type, size_t index) { return filler((static_cast<size_t>(type) << 20) + index + 0x9E37); }

void fill(std::vector<uint8_t>& bytes, size_t base_offset, bool zero) {
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = zero ? 0 : filler(base_offset + i);
}

void put_area(std::vector<uint8_t>& rec, const Area& area) {
  Writer w(rec);
  w.text(0, 52, area.name);
  w.u16(52, area.board);
  w.u16(54, area.number);
  w.u16(56, area.read_security);
  w.u16(58, area.write_security);
  w.u8(60, area.aka_index);
  w.u8(61, area.group);
  w.u8(62, static_cast<uint8_t>((area.type << 4) | (area.storage & 0x0F)));
  w.u8(64, area.flags);
  w.u8(65, area.flags2);
  w.u16(76, static_cast<uint16_t>(area.days));
  w.u16(78, static_cast<uint16_t>(area.messages));
  w.u16(80, static_cast<uint16_t>(area.recv_days));
  w.text(82, 56, area.path);
  w.text(138, 52, area.description);
}

}  // namespace

uint8_t filler(size_t offset) {
  // A cheap integer hash, so that neighbouring bytes and bytes one record
  // apart differ; 1 to 255, never 0.
  uint64_t x = static_cast<uint64_t>(offset) + 0x6A09E667u;
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return static_cast<uint8_t>(1 + x % 255);
}

std::vector<uint8_t> area_bytes(const Area& area, size_t offset) {
  std::vector<uint8_t> rec(AREA_SIZE);
  fill(rec, offset, area.zero_filled);
  put_area(rec, area);
  return rec;
}

std::vector<uint8_t> node_bytes(const Node& node, uint16_t node_record_size, size_t offset) {
  std::vector<uint8_t> rec(node_record_size);
  fill(rec, offset, node.zero_filled);
  Writer w(rec);
  w.address(0, node.address);
  if (node.arc_dest) w.address(8, *node.arc_dest);
  w.u8(16, node.aka_index);
  w.u8(20, node.flags);
  w.u8(21, node.arc_attr);
  w.u8(22, node.packer);
  w.text(27, 9, node.pkt_password);
  w.text(36, 9, node.password);
  w.u16(45, node.security_level);
  for (size_t i = 0; i < 4; ++i) w.u8(47 + i, node.groups[i]);
  w.u16(57, node.arc_size);
  w.text(59, 36, node.sysop_name);
  for (size_t i = NODE_FIXED_SIZE; i < rec.size(); ++i) rec[i] = 0;
  for (uint16_t n : node.areas) {
    size_t at = NODE_FIXED_SIZE + n / 8;
    if (at < rec.size()) rec[at] = static_cast<uint8_t>(rec[at] | (0x80 >> (n % 8)));
  }
  return rec;
}

Block aka_block(const std::vector<Address>& akas) {
  Block b{AKA_BLOCK, std::vector<uint8_t>(akas.size() * AKA_ENTRY_SIZE)};
  for (size_t i = 0; i < b.data.size(); ++i) b.data[i] = block_filler(b.type, i);
  Writer w(b.data);
  for (size_t i = 0; i < akas.size(); ++i) w.address(i * AKA_ENTRY_SIZE, akas[i]);
  return b;
}

Block packer_block(const std::vector<std::string>& packer_names, uint16_t type) {
  Block b{type, std::vector<uint8_t>(packer_names.size() * PACKER_ENTRY_SIZE)};
  for (size_t i = 0; i < b.data.size(); ++i) b.data[i] = block_filler(b.type, i);
  Writer w(b.data);
  for (size_t i = 0; i < packer_names.size(); ++i) w.text(i * PACKER_ENTRY_SIZE, PACKER_ENTRY_SIZE, packer_names[i]);
  return b;
}

Block group_defaults_block(const std::vector<GroupDefault>& entries, uint16_t entry_size) {
  Block b{GROUP_DEFAULTS_BLOCK, std::vector<uint8_t>(entries.size() * entry_size)};
  for (size_t i = 0; i < b.data.size(); ++i) b.data[i] = block_filler(b.type, i);
  for (size_t e = 0; e < entries.size(); ++e) {
    size_t base = e * entry_size;
    if (entry_size > 0) b.data[base] = entries[e].group;
    // The template's own filler is that of its place in the block, like every
    // other byte of the block.
    std::vector<uint8_t> rec(AREA_SIZE);
    for (size_t i = 0; i < rec.size(); ++i)
      rec[i] = entries[e].area_template.zero_filled ? 0 : block_filler(b.type, base + GROUP_TEMPLATE_OFFSET + i);
    put_area(rec, entries[e].area_template);
    for (size_t i = 0; i < rec.size() && GROUP_TEMPLATE_OFFSET + i < entry_size; ++i)
      b.data[base + GROUP_TEMPLATE_OFFSET + i] = rec[i];
    // The node bit set: clear but for the linked nodes.
    for (size_t i = GROUP_NODE_BITS_OFFSET; i < entry_size; ++i) b.data[base + i] = 0;
    for (uint16_t n : entries[e].nodes) {
      size_t at = GROUP_NODE_BITS_OFFSET + n / 8;
      if (at < entry_size) b.data[base + at] = static_cast<uint8_t>(b.data[base + at] | (0x80 >> (n % 8)));
    }
  }
  return b;
}

Block forward_areafix_block(const std::vector<ForwardAreaFix>& records) {
  Block b{FORWARD_AREAFIX_BLOCK, std::vector<uint8_t>(records.size() * FORWARD_RECORD_SIZE)};
  for (size_t i = 0; i < b.data.size(); ++i) b.data[i] = block_filler(b.type, i);
  Writer w(b.data);
  for (size_t r = 0; r < records.size(); ++r) {
    w.u16(r * FORWARD_RECORD_SIZE, records[r].uplink);
    w.text(r * FORWARD_RECORD_SIZE + FORWARD_FILE_OFFSET, FORWARD_FILE_WIDTH, records[r].request_file);
  }
  return b;
}

std::vector<uint8_t> build(const Config& config) {
  std::vector<Block> blocks = config.blocks;
  if (blocks.empty()) {
    blocks.push_back(aka_block(config.akas));
    if (!config.packers.empty()) blocks.push_back(packer_block(config.packers, config.packer_block_type));
    if (!config.group_defaults.empty())
      blocks.push_back(group_defaults_block(config.group_defaults, config.group_default_size));
    if (!config.forwards.empty()) blocks.push_back(forward_areafix_block(config.forwards));
  }
  size_t true_extension_size = 0;
  for (const Block& b : blocks) true_extension_size += 6 + b.data.size();

  const size_t node_size = config.node_record_size;
  const size_t total =
      HEADER_SIZE + true_extension_size + config.nodes.size() * node_size + config.areas.size() * AREA_SIZE;
  std::vector<uint8_t> bytes(total);
  for (size_t i = 0; i < HEADER_SIZE; ++i) bytes[i] = filler(i);
  Writer w(bytes);

  w.u16(H_REVISION, config.revision);
  w.u16(H_NODE_COUNT, config.node_count.value_or(static_cast<uint16_t>(config.nodes.size())));
  w.u16(H_AREA_COUNT, config.area_count.value_or(static_cast<uint16_t>(config.areas.size())));
  w.text(H_SEMAPHORE_DIR, H_SEMAPHORE_DIR_END - H_SEMAPHORE_DIR, config.semaphore_dir);
  w.u8(H_FORWARD_COUNT, config.forward_count.value_or(static_cast<uint8_t>(config.forwards.size())));
  w.u8(H_GROUP_DEFAULT_COUNT, config.group_default_count.value_or(static_cast<uint8_t>(config.group_defaults.size())));
  w.u8(H_AKA_COUNT, config.aka_count.value_or(static_cast<uint8_t>(config.akas.size())));
  w.u16(H_AREA_RECORD_SIZE, config.area_record_size);
  w.u16(H_GROUP_DEFAULT_SIZE, config.group_default_size);
  w.u16(H_MAX_AREAS, config.max_areas);
  w.u16(H_MAX_NODE_COUNT, config.max_node_count);
  w.u16(H_NODE_RECORD_SIZE, config.node_record_size);
  w.u32(H_EXTENSION_SIZE, config.extension_size.value_or(static_cast<uint32_t>(true_extension_size)));

  size_t at = HEADER_SIZE;
  for (const Block& b : blocks) {
    w.u16(at, b.type);
    w.u32(at + 2, static_cast<uint32_t>(b.data.size()));
    std::copy(b.data.begin(), b.data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + 6));
    at += 6 + b.data.size();
  }
  for (const Node& n : config.nodes) {
    std::vector<uint8_t> rec = node_bytes(n, config.node_record_size, at);
    std::copy(rec.begin(), rec.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    at += node_size;
  }
  for (const Area& a : config.areas) {
    std::vector<uint8_t> rec = area_bytes(a, at);
    std::copy(rec.begin(), rec.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    at += AREA_SIZE;
  }
  return bytes;
}

}  // namespace fixture
