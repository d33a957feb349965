// The named fields of every kind of record in the JSON document.
#include "document/record_fields.h"

#include "store/area_layout.h"
#include "store/layout.h"
#include "store/node_layout.h"

namespace {

constexpr Field HEADER_FIELDS[] = {
    {"revision", FieldKind::number, HDR_REVISION, 2},
    {"node_count", FieldKind::derived, HDR_NODE_COUNT, 2},
    {"area_count", FieldKind::derived, HDR_AREA_COUNT, 2},
    {"semaphore_dir", FieldKind::text, HDR_SEMAPHORE_DIR, HDR_SEMAPHORE_DIR_END - HDR_SEMAPHORE_DIR},
    {"forward_count", FieldKind::number, HDR_FORWARD_COUNT, 1},
    {"group_default_count", FieldKind::number, HDR_GROUP_DEFAULT_COUNT, 1},
    {"aka_count", FieldKind::number, HDR_AKA_COUNT, 1},
    {"area_record_size", FieldKind::number, HDR_AREA_RECORD_SIZE, 2},
    {"group_default_size", FieldKind::number, HDR_GROUP_DEFAULT_SIZE, 2},
    {"max_areas", FieldKind::number, HDR_MAX_AREAS, 2},
    {"max_node_count", FieldKind::number, HDR_MAX_NODE_COUNT, 2},
    {"node_record_size", FieldKind::number, HDR_NODE_RECORD_SIZE, 2},
    {"extension_size", FieldKind::derived, HDR_EXTENSION_SIZE, 4},
};

constexpr FlagBit NODE_FLAG_BITS[] = {
    {0, NODE_PASSIVE, "passive"},
    {0, NODE_ADDED_BY_TOOL, "added_by_tool"},
};
// The mail attribute (none, hold, crash) in bits 0 and 1, and direct.
constexpr FlagBit NODE_MAIL_BITS[] = {
    {0, ARC_HOLD, "hold"},
    {0, ARC_CRASH, "crash"},
    {0, ARC_DIRECT, "direct"},
};

constexpr Field NODE_FIELDS[] = {
    {"address", FieldKind::address, NODE_ADDRESS, 8},
    {"arc_dest", FieldKind::address, NODE_ARC_DEST, 8},
    {"aka", FieldKind::number, NODE_AKA_INDEX, 1},
    {"flags", FieldKind::flags, NODE_FLAGS, 1, 0, NODE_FLAG_BITS},
    {"mail", FieldKind::flags, NODE_ARC_ATTR, 1, 0, NODE_MAIL_BITS},
    {"packer", FieldKind::number, NODE_PACKER, 1, 0x1E},
    {"pkt_password", FieldKind::text, NODE_PKT_PASSWORD, PASSWORD_WIDTH},
    {"password", FieldKind::text, NODE_PASSWORD, PASSWORD_WIDTH},
    {"level", FieldKind::number, NODE_SECURITY_LEVEL, 2},
    {"groups", FieldKind::groups, NODE_GROUPS, 4},
    {"arc_size", FieldKind::number, NODE_ARC_SIZE, 2},
    {"sysop", FieldKind::text, NODE_SYSOP_NAME, SYSOP_NAME_WIDTH},
    {"areas", FieldKind::area_numbers, NODE_AREA_BITS},
};

constexpr const char* AREA_TYPE_WORDS[] = {"echomail", "netmail", "local", "badmail", "dupes"};
constexpr const char* STORAGE_WORDS[] = {"HMB", "MSG", "Squish", "JAM", nullptr, nullptr, nullptr, "Passthru"};

constexpr FlagBit AREA_FLAG_BITS[] = {
    {0, AREA_AUTO_ADD, "auto_add"},   {0, AREA_TINY_SEEN, "tiny_seen"}, {0, AREA_CPD, "cpd"},
    {0, AREA_PASSIVE, "passive"},     {0, AREA_KEEP_SEEN, "keep_seen"}, {0, AREA_MANDATORY, "mandatory"},
    {1, AREA_HIDDEN, "hidden"},       {1, AREA_REMOTE, "remote"},
};

constexpr Field AREA_FIELDS[] = {
    {"name", FieldKind::text, AREA_NAME, AREA_NAME_WIDTH},
    {"board", FieldKind::number, AREA_BOARD, 2},
    {"number", FieldKind::number, AREA_NUMBER, 2},
    {"read_security", FieldKind::number, AREA_READ_SECURITY, 2},
    {"write_security", FieldKind::number, AREA_WRITE_SECURITY, 2},
    {"aka", FieldKind::number, AREA_AKA_INDEX, 1},
    {"group", FieldKind::group, AREA_GROUP, 1},
    {"type", FieldKind::word, AREA_KIND, 1, 0xF0, {}, AREA_TYPE_WORDS},
    {"storage", FieldKind::word, AREA_KIND, 1, 0x0F, {}, STORAGE_WORDS},
    {"flags", FieldKind::flags, AREA_FLAGS, 2, 0, AREA_FLAG_BITS},
    {"days", FieldKind::signed_number, AREA_DAYS, 2},
    {"messages", FieldKind::signed_number, AREA_MESSAGES, 2},
    {"recv_days", FieldKind::signed_number, AREA_RECV_DAYS, 2},
    {"path", FieldKind::text, AREA_PATH, AREA_PATH_WIDTH},
    {"description", FieldKind::text, AREA_DESCRIPTION, AREA_DESCRIPTION_WIDTH},
};

constexpr Field AKA_FIELDS[] = {
    {"address", FieldKind::address, 0, 8},
};

constexpr Field PACKER_FIELDS[] = {
    {"name", FieldKind::text, 0, PACKER_NAME_WIDTH},
};

constexpr Field GROUP_DEFAULT_FIELDS[] = {
    {"group", FieldKind::group, GROUP_DEFAULT_GROUP, 1},
    {"template", FieldKind::area, GROUP_DEFAULT_TEMPLATE, AREA_RECORD_SIZE},
    {"nodes", FieldKind::node_refs, GROUP_DEFAULT_NODE_BITS},
};

constexpr Field FORWARD_FIELDS[] = {
    {"uplink", FieldKind::node_ref, FORWARD_UPLINK, 2},
    {"request_file", FieldKind::text, FORWARD_REQUEST_FILE, FORWARD_REQUEST_FILE_WIDTH},
};

}  // namespace

const RecordKind HEADER_RECORD = {"header", HEADER_SIZE, HEADER_FIELDS};
const RecordKind NODE_RECORD = {"node", 0, NODE_FIELDS};
const RecordKind AREA_RECORD = {"area", AREA_RECORD_SIZE, AREA_FIELDS};
const RecordKind AKA_RECORD = {"aka", AKA_ENTRY_SIZE, AKA_FIELDS};
const RecordKind PACKER_RECORD = {"packer", PACKER_ENTRY_SIZE, PACKER_FIELDS};
const RecordKind GROUP_DEFAULT_RECORD = {"group default", 0, GROUP_DEFAULT_FIELDS};
const RecordKind FORWARD_RECORD = {"forward-AreaFix record", FORWARD_RECORD_SIZE, FORWARD_FIELDS};

size_t field_width(const Field& field, size_t record_size) {
  if (field.width != 0) return field.width;
  return record_size > field.offset ? record_size - field.offset : 0;
}

namespace {

unsigned mask_shift(uint32_t mask) {
  unsigned shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

}  // namespace

uint32_t field_value(const Field& field, const uint8_t* at) {
  uint32_t value = 0;
  for (size_t i = field.width; i-- > 0;) value = value << 8 | at[i];
  return field.mask == 0 ? value : (value & field.mask) >> mask_shift(field.mask);
}

uint32_t field_max(const Field& field) {
  if (field.mask != 0) return field.mask >> mask_shift(field.mask);
  return field.width >= 4 ? 0xFFFFFFFFu : (uint32_t{1} << (8 * field.width)) - 1;
}

void put_field_value(const Field& field, uint8_t* at, uint32_t value) {
  const uint32_t placed = field.mask != 0 ? (value << mask_shift(field.mask)) & field.mask : value;
  for (size_t i = 0; i < field.width; ++i) at[i] = static_cast<uint8_t>(at[i] | (placed >> (8 * i)));
}

const FlagBit* flag_named(const Field& field, std::string_view name) {
  for (const FlagBit& bit : field.flags)
    if (name == bit.name) return &bit;
  return nullptr;
}

size_t word_value(const Field& field, std::string_view word) {
  for (size_t i = 0; i < field.words.size(); ++i)
    if (field.words[i] != nullptr && word == field.words[i]) return i;
  return field.words.size();
}

std::vector<uint8_t> named_bits(const RecordKind& kind, size_t record_size) {
  std::vector<uint8_t> bits(record_size, 0);
  for (const Field& field : kind.fields) {
    const size_t width = field_width(field, record_size);
    if (field.offset + width > record_size) continue;
    uint8_t* at = bits.data() + field.offset;
    switch (field.kind) {
      case FieldKind::text:
        break;
      case FieldKind::number:
      case FieldKind::word:
        for (size_t i = 0; i < width; ++i)
          at[i] |= field.mask == 0 ? uint8_t{0xFF} : static_cast<uint8_t>(field.mask >> (8 * i));
        break;
      case FieldKind::flags:
        for (const FlagBit& bit : field.flags) at[bit.byte] |= bit.mask;
        break;
      default:
        for (size_t i = 0; i < width; ++i) at[i] = 0xFF;
        break;
    }
  }
  return bits;
}

namespace {

constexpr BlockKind BLOCK_KINDS[] = {
    {BLOCK_AKA, "akas", &AKA_RECORD},
    {BLOCK_PACKER, "packers", &PACKER_RECORD},
    {0x000A, "dos_packers", &PACKER_RECORD},
    {BLOCK_GROUP_DEFAULTS, "group_defaults", &GROUP_DEFAULT_RECORD},
    {BLOCK_FORWARD_AREAFIX, "forward_areafix", &FORWARD_RECORD},
};

}  // namespace

std::span<const BlockKind> block_kinds() { return BLOCK_KINDS; }

const BlockKind* block_kind_of(uint16_t type) {
  for (const BlockKind& kind : BLOCK_KINDS)
    if (kind.type == type) return &kind;
  return nullptr;
}
