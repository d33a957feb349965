#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The configuration as a JSON document (tarvik dump and load): the names under
// which every kind of record shows its fields, in the order the document
// gives them. One table per kind serves both directions, so that what the
// dump writes is what the load reads back.
//
// Every byte of a record that no field names (FastEcho's own fields, reserved
// bytes, what lies behind a text's NUL) goes into the record's "unnamed"
// object as hex, keyed by its offset: with the named fields it makes up the
// record exactly. A field may own only some bits of a byte (the packer index
// of a node); the other bits of that byte are unnamed.

enum class FieldKind {
  number,        // an unsigned little-endian integer of `width` bytes, or the `mask` bits of it
  signed_number, // a signed 16-bit integer
  text,          // a NUL-terminated text of `width` bytes (it may fill the field, without a NUL)
  address,       // an FtnAddress (8 bytes) as "zone:net/node.point"
  flags,         // named bits of `width` bytes, as a list of their names
  groups,        // a GroupSet (4 bytes) as its letters, "ABC16"
  group,         // one group index (1 byte): its letter for 0 to 31, else the number
  word,          // the `mask` bits of one byte, by one of `words` or, without a word, as a number
  area_numbers,  // a bit set from `offset` to the record's end, as the numbers of its bits
  node_refs,     // a bit set of node positions from `offset` to the end, as node references
  node_ref,      // a node position (16 bits), as a node reference
  area,          // a whole area record (190 bytes) at `offset`, as an object of its own
  derived,       // a count the load computes from the document; not in the document
};

// One named bit of a flags field: `mask` of the field's byte `byte`.
struct FlagBit {
  uint8_t byte;
  uint8_t mask;
  const char* name;
};

struct Field {
  const char* name;
  FieldKind kind;
  size_t offset;
  size_t width = 0;   // bytes; 0 for the fields that run to the record's end
  uint32_t mask = 0;  // number and word: the field's bits (0: all of them)
  std::span<const FlagBit> flags = {};
  std::span<const char* const> words = {};  // word: value i has words[i] (nullptr: none)
};

// A kind of record and its fields; `size` is 0 for the kinds whose size the
// header gives (nodes, group-defaults entries).
struct RecordKind {
  const char* name;
  size_t size;
  std::span<const Field> fields;
};

extern const RecordKind HEADER_RECORD;
extern const RecordKind NODE_RECORD;
extern const RecordKind AREA_RECORD;
extern const RecordKind AKA_RECORD;
extern const RecordKind PACKER_RECORD;
extern const RecordKind GROUP_DEFAULT_RECORD;
extern const RecordKind FORWARD_RECORD;

// The field's size in a record of `record_size` bytes.
size_t field_width(const Field& field, size_t record_size);

// The value of a number or word field at `at` (its `mask` bits, shifted
// down); the largest value it holds; and the value put into its bits (which
// are zero before).
uint32_t field_value(const Field& field, const uint8_t* at);
uint32_t field_max(const Field& field);
void put_field_value(const Field& field, uint8_t* at, uint32_t value);

// The flag of a flags field that `name` names, or nullptr; the value of a
// word field that `word` names (the words.size() of the field for none).
const FlagBit* flag_named(const Field& field, std::string_view name);
size_t word_value(const Field& field, std::string_view word);

// For each byte of a record of `record_size` bytes, the bits that its named
// fields own (texts own none here: how much of a text field is the text
// depends on the text).
std::vector<uint8_t> named_bits(const RecordKind& kind, size_t record_size);

// The extension blocks that the document shows by their entries, and the
// names it gives their types.
struct BlockKind {
  uint16_t type;
  const char* name;
  const RecordKind* entry;  // nullptr: shown as data only
};
std::span<const BlockKind> block_kinds();
const BlockKind* block_kind_of(uint16_t type);
