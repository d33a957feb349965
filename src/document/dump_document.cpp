// The whole configuration as one JSON document on standard output.
#include "document/document.h"

#include "addr/bitset.h"
#include "addr/groups.h"
#include "base/bytes.h"
#include "base/digest.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "document/document_text.h"
#include "document/record_fields.h"
#include "store/config_store.h"
#include "store/layout.h"
#include "text/code_page.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace {

// What a record's references need: the address of each node position.
struct DumpContext {
  std::vector<FtnAddress> node_addresses;
};

void append_number(std::string& out, long long value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, static_cast<size_t>(end - buffer));
}

void append_key(std::string& out, bool& first, const char* key) {
  if (!first) out += ',';
  first = false;
  out += '"';
  out += key;
  out += "\":";
}

bool is_plain_ascii(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) return false;
  }
  return true;
}

// A text of the file as a JSON string in UTF-8, from the code page; a text
// whose bytes would not come back the same from that string (a byte the code
// page leaves undefined) is written as {"hex": ...} instead.
void append_text(std::string& out, std::string_view file_text) {
  if (is_plain_ascii(file_text)) {
    append_json_string(out, file_text);
    return;
  }
  const std::string utf8 = utf8_text(file_text);
  std::string back;
  if (file_text_from_utf8(utf8, back) && back == file_text) {
    append_json_string(out, utf8);
    return;
  }
  out += "{\"hex\":\"";
  append_hex(out, reinterpret_cast<const uint8_t*>(file_text.data()), file_text.size());
  out += "\"}";
}

// A node position as the document names it: the node's address while the
// position lies in the table, else the position itself.
void append_node_ref(std::string& out, uint32_t position, const DumpContext& context) {
  if (position < context.node_addresses.size()) {
    out += '"';
    append_address(out, context.node_addresses[position]);
    out += '"';
  } else {
    append_number(out, position);
  }
}

// The positions of the bits set in `size` bytes, each written by `write`:
// a node's few dozen subscriptions among thousands of areas are found a
// machine word at a time.
template <typename Write>
void append_bit_list(std::string& out, const uint8_t* bits, size_t size, Write write) {
  out += '[';
  bool first = true;
  const uint32_t limit = static_cast<uint32_t>(std::min<size_t>(size * 8, UINT32_MAX));
  for_each_set_bit(bits, size, limit, [&](uint32_t position) {
    if (!first) out += ',';
    first = false;
    write(position);
  });
  out += ']';
}

// A stretch of a record's bytes that its named fields own whole.
struct Stretch {
  size_t begin, end;
};

// Stretches that lie between two unnamed bytes join them in one entry when
// they are shorter than this, so only longer ones are left out of the walks.
constexpr size_t ZERO_GAP = 4;

// The bytes no field names, as {"<offset>": "<hex>"}: each stretch from a
// byte that is not zero to the last such byte before four zero bytes in a row
// (or the record's end). Zero bytes are left out: the load starts from zeros.
// `named` are the stretches of ZERO_GAP bytes or more that fields own whole
// (all zeros in `unnamed`), in order: the walk steps over them, as over a
// node's area bits.
void append_unnamed(std::string& out, bool& first, const std::vector<uint8_t>& unnamed,
                    const std::vector<Stretch>& named) {
  bool any = false;
  size_t at = 0;
  auto next_named = named.begin();
  while (at < unnamed.size()) {
    while (next_named != named.end() && next_named->end <= at) ++next_named;
    if (next_named != named.end() && next_named->begin <= at) {
      at = next_named->end;
      continue;
    }
    if (unnamed[at] == 0) {
      ++at;
      continue;
    }
    size_t end = at + 1;
    size_t zeros = 0;
    for (size_t i = end; i < unnamed.size() && zeros < ZERO_GAP; ++i) {
      if (unnamed[i] == 0) {
        ++zeros;
      } else {
        zeros = 0;
        end = i + 1;
      }
    }
    if (!any) {
      append_key(out, first, "unnamed");
      out += '{';
      any = true;
    } else {
      out += ',';
    }
    out += '"';
    append_number(out, static_cast<long long>(at));
    out += "\":\"";
    append_hex(out, unnamed.data() + at, end - at);
    out += '"';
    at = end;
  }
  if (any) out += '}';
}

void append_record(std::string& out, const RecordKind& kind, const uint8_t* record, size_t size,
                   const DumpContext& context);

void append_field(std::string& out, const Field& field, const uint8_t* record, size_t size,
                  std::vector<uint8_t>& unnamed, const DumpContext& context) {
  const uint8_t* at = record + field.offset;
  const size_t width = field_width(field, size);
  switch (field.kind) {
    case FieldKind::number:
      append_number(out, field_value(field, at));
      break;
    case FieldKind::signed_number:
      append_number(out, get_i16(at));
      break;
    case FieldKind::text: {
      const std::string_view text = field_text(at, width);
      append_text(out, text);
      // The text and its NUL are the field's; what lies behind them is not.
      const size_t owned = text.size() < width ? text.size() + 1 : width;
      for (size_t i = 0; i < owned; ++i) unnamed[field.offset + i] = 0;
      break;
    }
    case FieldKind::address:
      out += '"';
      append_address(out, read_address(at));
      out += '"';
      break;
    case FieldKind::flags: {
      out += '[';
      bool first = true;
      for (const FlagBit& bit : field.flags) {
        if ((at[bit.byte] & bit.mask) == 0) continue;
        if (!first) out += ',';
        first = false;
        append_json_string(out, bit.name);
      }
      out += ']';
      break;
    }
    case FieldKind::groups: {
      GroupSet set;
      for (int i = 0; i < 4; ++i) set.bytes[i] = at[i];
      out += '"';
      for (int group = 0; group < GROUP_COUNT; ++group)
        if (group_in(set, group)) out += group_letter(group);
      out += '"';
      break;
    }
    case FieldKind::group:
      if (at[0] < GROUP_COUNT) {
        out += '"';
        out += group_letter(at[0]);
        out += '"';
      } else {
        append_number(out, at[0]);
      }
      break;
    case FieldKind::word: {
      const uint32_t value = field_value(field, at);
      if (value < field.words.size() && field.words[value] != nullptr)
        append_json_string(out, field.words[value]);
      else
        append_number(out, value);
      break;
    }
    case FieldKind::area_numbers:
      append_bit_list(out, at, width, [&out](uint32_t number) { append_number(out, number); });
      break;
    case FieldKind::node_refs:
      append_bit_list(out, at, width,
                      [&out, &context](uint32_t position) { append_node_ref(out, position, context); });
      break;
    case FieldKind::node_ref:
      append_node_ref(out, get_u16(at), context);
      break;
    case FieldKind::area:
      append_record(out, AREA_RECORD, at, AREA_RECORD_SIZE, context);
      break;
    case FieldKind::derived:
      break;
  }
}

// The bits its named fields own, and the stretches of at least ZERO_GAP bytes
// they own whole, for each kind and size of record met: a dump meets a
// handful, and asks for them once a record.
// With them, the fields such a record shows and the text that opens each
// one's value (`"name":`, behind a comma but for the first).
struct NamedBits {
  const RecordKind* kind;
  size_t size;
  std::vector<uint8_t> bits;
  std::vector<Stretch> whole;
  std::vector<const Field*> shown;
  std::vector<std::string> keys;
};

// In a deque, which keeps them in place as it grows: a record's entry is
// still in use when its fields meet a kind of their own (the area template
// of a group-defaults entry, before any area record was met).
const NamedBits& named_bits_of(const RecordKind& kind, size_t size) {
  static std::deque<NamedBits> known;
  for (const NamedBits& entry : known)
    if (entry.kind == &kind && entry.size == size) return entry;
  NamedBits entry{&kind, size, named_bits(kind, size), {}, {}, {}};
  for (const Field& field : kind.fields) {
    if (field.kind == FieldKind::derived) continue;
    if (field.offset + field_width(field, size) > size) continue;
    entry.shown.push_back(&field);
    entry.keys.push_back(std::string(entry.keys.empty() ? "" : ",") + "\"" + field.name + "\":");
  }
  for (size_t at = 0; at < size;) {
    size_t end = at;
    while (end < size && entry.bits[end] == 0xFF) ++end;
    if (end - at >= ZERO_GAP) entry.whole.push_back({at, end});
    at = end + 1;
  }
  known.push_back(std::move(entry));
  return known.back();
}

void append_record(std::string& out, const RecordKind& kind, const uint8_t* record, size_t size,
                   const DumpContext& context) {
  const NamedBits& named = named_bits_of(kind, size);
  std::vector<uint8_t> unnamed(record, record + size);
  out += '{';
  for (size_t i = 0; i < named.shown.size(); ++i) {
    out += named.keys[i];
    append_field(out, *named.shown[i], record, size, unnamed, context);
  }
  bool first = named.shown.empty();
  uint8_t* const bytes = unnamed.data();
  const uint8_t* const owned = named.bits.data();
  size_t at = 0;
  for (const Stretch& whole : named.whole) {
    for (; at < whole.begin; ++at) bytes[at] = static_cast<uint8_t>(bytes[at] & ~owned[at]);
    std::fill(bytes + whole.begin, bytes + whole.end, uint8_t{0});
    at = whole.end;
  }
  for (; at < size; ++at) bytes[at] = static_cast<uint8_t>(bytes[at] & ~owned[at]);
  append_unnamed(out, first, unnamed, named.whole);
  out += '}';
}

// The entry size of a block's records, or 0 when the block is shown as data.
size_t entry_size_of(const BlockKind& kind) {
  if (kind.entry->size != 0) return kind.entry->size;
  // Group-defaults entries have the header's size, and hold at least the
  // group byte, the reserved bytes and the template.
  const size_t size = group_default_size();
  return size >= GROUP_DEFAULT_MIN_SIZE ? size : 0;
}

void append_block(std::string& out, uint16_t type, const uint8_t* data, size_t size, const DumpContext& context) {
  const BlockKind* kind = block_kind_of(type);
  const size_t entry_size = kind != nullptr ? entry_size_of(*kind) : 0;
  out += "{\"type\":";
  if (kind != nullptr)
    append_json_string(out, kind->name);
  else
    append_number(out, type);
  if (entry_size == 0) {
    out += ",\"data\":\"";
    append_hex(out, data, size);
    out += "\"}";
    return;
  }
  out += ",\"entries\":[";
  const size_t entries = size / entry_size;
  for (size_t i = 0; i < entries; ++i) {
    if (i > 0) out += ',';
    append_record(out, *kind->entry, data + i * entry_size, entry_size, context);
  }
  out += ']';
  if (size % entry_size != 0) {
    out += ",\"tail\":\"";
    append_hex(out, data + entries * entry_size, size % entry_size);
    out += '"';
  }
  out += '}';
}

// Hands the text on once it has grown: a record at a time would be as many
// calls, and the whole document could be hundreds of megabytes.
void send(std::string& text, const std::function<void(std::string_view)>& sink, bool at_end = false) {
  if (text.size() < (size_t{1} << 16) && !at_end) return;
  sink(text);
  text.clear();
}

}  // namespace

int dump_configuration(const std::function<void(std::string_view)>& sink) {
  if (utf8_round_trip_ready() != 0) return EXIT_REFUSED;
  std::vector<uint8_t> extension;
  if (!read_extension_area(extension)) return EXIT_REFUSED;

  // The file is the header, the extension area, the node table and the area
  // table, nothing before, between or behind them: the digest of the bytes
  // as they are read for the document is the file's, with no read of its own.
  Digest digest;
  digest.add(config_header_bytes(), HEADER_SIZE);
  digest.add(extension.data(), extension.size());

  DumpContext context;
  std::string out;
  out += "{\"format\":";
  append_number(out, DOCUMENT_FORMAT);
  out += ",\n\"header\":";
  append_record(out, HEADER_RECORD, config_header_bytes(), HEADER_SIZE, context);

  out += ",\n\"nodes\":[";
  const uint32_t nodes = node_count();
  const size_t node_size = node_record_size();
  context.node_addresses.reserve(nodes);
  for (uint32_t i = 0; i < nodes; ++i) {
    const uint8_t* node = node_record(i);
    digest.add(node, node_size);
    context.node_addresses.push_back(read_address(node));
    out += i == 0 ? "\n" : ",\n";
    append_record(out, NODE_RECORD, node, node_size, context);
    send(out, sink);
  }
  out += "\n],\n\"areas\":[";
  const uint32_t areas = area_count();
  for (uint32_t i = 0; i < areas; ++i) {
    out += i == 0 ? "\n" : ",\n";
    const uint8_t* area = area_record(i);
    digest.add(area, AREA_RECORD_SIZE);
    append_record(out, AREA_RECORD, area, AREA_RECORD_SIZE, context);
    send(out, sink);
  }

  // The blocks in the file's order, each whole: the open checked that they
  // fill the extension area.
  out += "\n],\n\"blocks\":[";
  size_t at = 0;
  bool first = true;
  while (at + BLOCK_HEAD_SIZE <= extension.size()) {
    const uint16_t type = get_u16(extension.data() + at);
    const uint32_t size = get_u32(extension.data() + at + 2);
    if (size > extension.size() - at - BLOCK_HEAD_SIZE) break;
    out += first ? "\n" : ",\n";
    first = false;
    append_block(out, type, extension.data() + at + BLOCK_HEAD_SIZE, size, context);
    send(out, sink);
    at += BLOCK_HEAD_SIZE + size;
  }
  out += "\n],\n\"digest\":";
  append_json_string(out, digest.text());
  out += "}\n";
  send(out, sink, true);
  return store_failure();
}
