// The whole configuration as one JSON document on standard output.
#include "document/document.h"

#include "addr/bitset.h"
#include "addr/groups.h"
#include "base/bytes.h"
#include "base/digest.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "document/document_text.h"
#include "document/dump_out.h"
#include "document/record_fields.h"
#include "store/config_store.h"
#include "store/layout.h"
#include "text/code_page.h"

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

using namespace std::string_view_literals;

namespace {

// What a record's references need: the address of each node position.
struct DumpContext {
  std::vector<FtnAddress> node_addresses;
};

void put_text(DumpOut& out, std::string_view text) { out.done(put(out.room(text.size()), text)); }

// A text of the file that is not printable ASCII, as a JSON string in UTF-8
// from the code page; a text whose bytes would not come back the same from
// that string (a byte the code page leaves undefined) as {"hex": ...}.
void put_code_page_text(DumpOut& out, std::string_view file_text) {
  const std::string utf8 = utf8_text(file_text);
  std::string back;
  if (file_text_from_utf8(utf8, back) && back == file_text) {
    std::string json;
    append_json_string(json, utf8);
    put_text(out, json);
    return;
  }
  char* at = put(out.room(2 * file_text.size() + 16), "{\"hex\":\""sv);
  at = put_hex(at, reinterpret_cast<const uint8_t*>(file_text.data()), file_text.size());
  out.done(put(at, "\"}"sv));
}

// The text of a field of `width` bytes (to its NUL, or the whole field) as a
// JSON string; returns its length. Most texts are printable ASCII, written
// as they are read, in one pass.
size_t put_file_text(DumpOut& out, const uint8_t* field, size_t width) {
  char* text = put(out.room(2 * width + 2), '"');
  size_t length = 0;
  for (; length < width && field[length] != 0; ++length) {
    const char c = static_cast<char>(field[length]);
    if (field[length] < 0x20 || field[length] > 0x7E) {
      const std::string_view whole = field_text(field, width);
      put_code_page_text(out, whole);
      return whole.size();
    }
    if (c == '"' || c == '\\') *text++ = '\\';
    *text++ = c;
  }
  out.done(put(text, '"'));
  return length;
}

// A node position as the document names it: the node's address while the
// position lies in the table, else the position itself. At most 25 bytes.
char* put_node_ref(char* at, uint32_t position, const DumpContext& context) {
  if (position >= context.node_addresses.size()) return put_number(at, position);
  return put(put_address(put(at, '"'), context.node_addresses[position]), '"');
}

// The positions of the bits set in `size` bytes, each written by `write`
// (with room for `most` bytes): a node's few dozen subscriptions among
// thousands of areas are found a machine word at a time.
template <typename Write>
void put_bit_list(DumpOut& out, const uint8_t* bits, size_t size, size_t most, Write write) {
  out.done(put(out.room(1), '['));
  bool first = true;
  const uint32_t limit = static_cast<uint32_t>(std::min<size_t>(size * 8, UINT32_MAX));
  for_each_set_bit(bits, size, limit, [&](uint32_t position) {
    char* at = out.room(most + 1);
    if (!first) *at++ = ',';
    first = false;
    out.done(write(at, position));
  });
  out.done(put(out.room(1), ']'));
}

// A stretch of a record's bytes.
struct Stretch {
  size_t begin, end;
};

// Stretches that lie between two unnamed bytes join them in one entry when
// they are shorter than this, so only longer ones are left out of the walks.
constexpr size_t ZERO_GAP = 4;

// The bits its named fields own, for each kind and size of record met: a dump
// meets a handful, and asks for them once a record. With them, the fields
// such a record shows, the text that opens each one's value (`"name":`,
// behind a comma but for the first), and the gaps between the stretches of
// ZERO_GAP bytes or more that fields own whole: only there lie unnamed bytes.
struct NamedBits {
  const RecordKind* kind;
  size_t size;
  std::vector<uint8_t> bits;
  std::vector<const Field*> shown;
  std::vector<std::string> keys;
  std::vector<Stretch> gaps;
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
  size_t gap_begin = 0;
  for (size_t at = 0; at < size;) {
    size_t end = at;
    while (end < size && entry.bits[end] == 0xFF) ++end;
    if (end - at >= ZERO_GAP) {
      if (at > gap_begin) entry.gaps.push_back({gap_begin, at});
      gap_begin = end;
    }
    at = end + 1;
  }
  if (gap_begin < size) entry.gaps.push_back({gap_begin, size});
  known.push_back(std::move(entry));
  return known.back();
}

// The bytes no field names, as {"<offset>": "<hex>"}: each stretch from a
// byte that is not zero to the last such byte before four zero bytes in a row
// or the end of its gap (the stretch behind it, which fields own whole, is of
// four zero bytes or more here). Zero bytes are left out: the load starts from
// zeros.
void put_unnamed(DumpOut& out, bool first, const uint8_t* unnamed, const std::vector<Stretch>& gaps) {
  bool any = false;
  for (const Stretch& gap : gaps) {
    const size_t gap_end = gap.end;
    size_t at = gap.begin;
    while (at < gap_end) {
      if (unnamed[at] == 0) {
        ++at;
        continue;
      }
      char* text = out.room(2 * (gap_end - at) + 32);
      if (!any) {
        text = put(text, first ? "\"unnamed\":{"sv : ",\"unnamed\":{"sv);
        any = true;
      } else {
        text = put(text, ',');
      }
      text = put(put_number(put(text, '"'), static_cast<uint32_t>(at)), "\":\"");
      // Each byte's hex is written as the end is looked for; what lies behind
      // the end is written over.
      char* const hex = text;
      size_t end = at + 1;
      size_t zeros = 0;
      text = put_hex(text, unnamed + at, 1);
      for (size_t i = end; i < gap_end && zeros < ZERO_GAP; ++i) {
        text = put_hex(text, unnamed + i, 1);
        if (unnamed[i] == 0) {
          ++zeros;
        } else {
          zeros = 0;
          end = i + 1;
        }
      }
      text = hex + 2 * (end - at);
      out.done(put(text, '"'));
      at = end;
    }
  }
  if (any) out.done(put(out.room(1), '}'));
}

// The unnamed bytes of the records being written, one buffer for each depth:
// a group-defaults entry holds an area template.
struct UnnamedBuffers {
  std::deque<std::vector<uint8_t>> by_depth;
  size_t depth = 0;
};

void put_record(DumpOut& out, const RecordKind& kind, const uint8_t* record, size_t size,
                const DumpContext& context, UnnamedBuffers& buffers);

void put_field(DumpOut& out, const Field& field, const uint8_t* record, size_t size, uint8_t* unnamed,
               const DumpContext& context, UnnamedBuffers& buffers) {
  const uint8_t* at = record + field.offset;
  const size_t width = field_width(field, size);
  switch (field.kind) {
    case FieldKind::number:
      out.done(put_number(out.room(20), field_value(field, at)));
      break;
    case FieldKind::signed_number:
      out.done(put_number(out.room(20), get_i16(at)));
      break;
    case FieldKind::text: {
      const size_t length = put_file_text(out, at, width);
      // The text and its NUL are the field's; what lies behind them is not.
      const size_t owned = length < width ? length + 1 : width;
      std::memset(unnamed + field.offset, 0, owned);
      break;
    }
    case FieldKind::address: {
      char* text = put(out.room(25), '"');
      out.done(put(put_address(text, read_address(at)), '"'));
      break;
    }
    case FieldKind::flags: {
      out.done(put(out.room(1), '['));
      bool first = true;
      for (const FlagBit& bit : field.flags) {
        if ((at[bit.byte] & bit.mask) == 0) continue;
        char* text = out.room(33);
        if (!first) *text++ = ',';
        first = false;
        out.done(put_name(text, bit.name));
      }
      out.done(put(out.room(1), ']'));
      break;
    }
    case FieldKind::groups: {
      // Each group's letter is written, and kept where the node has the group.
      char* text = put(out.room(GROUP_COUNT + 2), '"');
      for (int group = 0; group < GROUP_COUNT; ++group) {
        *text = group_letter(group);
        text += bit_test(at, static_cast<uint32_t>(group));
      }
      out.done(put(text, '"'));
      break;
    }
    case FieldKind::group: {
      char* text = out.room(20);
      if (at[0] < GROUP_COUNT)
        out.done(put(put(put(text, '"'), group_letter(at[0])), '"'));
      else
        out.done(put_number(text, at[0]));
      break;
    }
    case FieldKind::word: {
      const uint32_t value = field_value(field, at);
      if (value < field.words.size() && field.words[value] != nullptr) {
        out.done(put_name(out.room(32), field.words[value]));
      } else {
        out.done(put_number(out.room(20), value));
      }
      break;
    }
    case FieldKind::area_numbers:
      put_bit_list(out, at, width, 20, [](char* text, uint32_t number) { return put_number(text, number); });
      break;
    case FieldKind::node_refs:
      put_bit_list(out, at, width, 25,
                   [&context](char* text, uint32_t position) { return put_node_ref(text, position, context); });
      break;
    case FieldKind::node_ref:
      out.done(put_node_ref(out.room(25), get_u16(at), context));
      break;
    case FieldKind::area:
      put_record(out, AREA_RECORD, at, AREA_RECORD_SIZE, context, buffers);
      break;
    case FieldKind::derived:
      break;
  }
}

void put_record(DumpOut& out, const RecordKind& kind, const uint8_t* record, size_t size,
                const DumpContext& context, UnnamedBuffers& buffers) {
  const NamedBits& named = named_bits_of(kind, size);
  // The bytes outside the stretches that fields own whole, less the bits
  // that fields own in part; the texts take theirs as they are written.
  if (buffers.by_depth.size() == buffers.depth) buffers.by_depth.emplace_back();
  std::vector<uint8_t>& buffer = buffers.by_depth[buffers.depth++];
  if (buffer.size() < size) buffer.resize(size);
  uint8_t* const unnamed = buffer.data();
  const uint8_t* const owned = named.bits.data();
  for (const Stretch& gap : named.gaps) {
    const size_t end = gap.end;  // held here: the stores below may, for all the compiler knows, change `gap`
    for (size_t at = gap.begin; at < end; ++at) unnamed[at] = static_cast<uint8_t>(record[at] & ~owned[at]);
  }

  out.done(put(out.room(1), '{'));
  for (size_t i = 0; i < named.shown.size(); ++i) {
    put_text(out, named.keys[i]);
    put_field(out, *named.shown[i], record, size, unnamed, context, buffers);
  }
  put_unnamed(out, named.shown.empty(), unnamed, named.gaps);
  out.done(put(out.room(1), '}'));
  --buffers.depth;
}

// The entry size of a block's records, or 0 when the block is shown as data.
size_t entry_size_of(const BlockKind& kind) {
  if (kind.entry->size != 0) return kind.entry->size;
  // Group-defaults entries have the header's size, and hold at least the
  // group byte, the reserved bytes and the template.
  const size_t size = group_default_size();
  return size >= GROUP_DEFAULT_MIN_SIZE ? size : 0;
}

// Hex of any length, a piece at a time.
void put_long_hex(DumpOut& out, const uint8_t* bytes, size_t size) {
  constexpr size_t PIECE = size_t{16} << 10;
  for (size_t done = 0; done < size; done += PIECE) {
    const size_t now = std::min(PIECE, size - done);
    out.done(put_hex(out.room(2 * now), bytes + done, now));
  }
}

void put_block(DumpOut& out, uint16_t type, const uint8_t* data, size_t size, const DumpContext& context,
               UnnamedBuffers& buffers) {
  const BlockKind* kind = block_kind_of(type);
  const size_t entry_size = kind != nullptr ? entry_size_of(*kind) : 0;
  put_text(out, "{\"type\":");
  if (kind != nullptr)
    out.done(put_name(out.room(32), kind->name));
  else
    out.done(put_number(out.room(20), type));
  if (entry_size == 0) {
    put_text(out, ",\"data\":\"");
    put_long_hex(out, data, size);
    put_text(out, "\"}");
    return;
  }
  put_text(out, ",\"entries\":[");
  const size_t entries = size / entry_size;
  for (size_t i = 0; i < entries; ++i) {
    if (i > 0) put_text(out, ",");
    put_record(out, *kind->entry, data + i * entry_size, entry_size, context, buffers);
    out.send_when_full();
  }
  put_text(out, "]");
  if (size % entry_size != 0) {
    put_text(out, ",\"tail\":\"");
    put_long_hex(out, data + entries * entry_size, size % entry_size);
    put_text(out, "\"");
  }
  put_text(out, "}");
}

}  // namespace

int dump_configuration(const std::function<void(std::string_view)>& sink) {
  if (utf8_round_trip_ready() != 0) return EXIT_REFUSED;
  std::vector<uint8_t> extension;
  if (!read_extension_area(extension)) return EXIT_REFUSED;

  // The file is the header, the extension area, the node table and the area
  // table, nothing before, between or behind them: the digest of the bytes
  // as they are read for the document is the file's, with no read of its own.
  // Each record is added just after it is written (the record read last is
  // valid until the next read of its table).
  Digest digest;
  digest.add(config_header_bytes(), HEADER_SIZE);
  digest.add(extension.data(), extension.size());

  DumpContext context;
  UnnamedBuffers buffers;
  DumpOut out(sink);
  put_text(out, "{\"format\":");
  out.done(put_number(out.room(20), DOCUMENT_FORMAT));
  put_text(out, ",\n\"header\":");
  put_record(out, HEADER_RECORD, config_header_bytes(), HEADER_SIZE, context, buffers);

  put_text(out, ",\n\"nodes\":[");
  const uint32_t nodes = node_count();
  const size_t node_size = node_record_size();
  context.node_addresses.reserve(nodes);
  for (uint32_t i = 0; i < nodes; ++i) {
    const uint8_t* node = node_record(i);
    context.node_addresses.push_back(read_address(node));
    put_text(out, i == 0 ? "\n"sv : ",\n"sv);
    put_record(out, NODE_RECORD, node, node_size, context, buffers);
    digest.add(node, node_size);
    out.send_when_full();
  }
  put_text(out, "\n],\n\"areas\":[");
  const uint32_t areas = area_count();
  for (uint32_t i = 0; i < areas; ++i) {
    put_text(out, i == 0 ? "\n"sv : ",\n"sv);
    const uint8_t* area = area_record(i);
    put_record(out, AREA_RECORD, area, AREA_RECORD_SIZE, context, buffers);
    digest.add(area, AREA_RECORD_SIZE);
    out.send_when_full();
  }

  // The blocks in the file's order, each whole: the open checked that they
  // fill the extension area.
  put_text(out, "\n],\n\"blocks\":[");
  size_t at = 0;
  bool first = true;
  while (at + BLOCK_HEAD_SIZE <= extension.size()) {
    const uint16_t type = get_u16(extension.data() + at);
    const uint32_t size = get_u32(extension.data() + at + 2);
    if (size > extension.size() - at - BLOCK_HEAD_SIZE) break;
    put_text(out, first ? "\n" : ",\n");
    first = false;
    put_block(out, type, extension.data() + at + BLOCK_HEAD_SIZE, size, context, buffers);
    out.send_when_full();
    at += BLOCK_HEAD_SIZE + size;
  }
  put_text(out, "\n],\n\"digest\":");
  const std::string digest_text = digest.text();
  out.done(put_ascii_string(out.room(2 * digest_text.size() + 2), digest_text));
  put_text(out, "}\n");
  out.send();
  return store_failure();
}
