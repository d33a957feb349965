// The records of the configuration's JSON document read back into their
// bytes.
#include "document/decode_record.h"

#include "addr/bitset.h"
#include "addr/groups.h"
#include "base/ascii.h"
#include "base/bytes.h"
#include "document/document_text.h"
#include "store/layout.h"
#include "text/code_page.h"

#include <algorithm>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <string>
#include <vector>

// Without an indent the dump stays on one line, and the replace handler puts a replacement
// character for bytes that are not UTF-8, where nlohmann's default handler would throw while a
// problem is being reported.
std::string quoted(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }
std::string quoted(const Value& value) { return quoted(value.json()); }

// --- the values of a record ---------------------------------------------------

std::optional<Value> Value::find(std::string_view key) const {
  std::optional<Value> found;
  if (!is_object()) return found;
  // The loop does not stop at the first match, so for a key that comes twice the later member is
  // returned, in agreement with sorted_members and json.
  for (const Value member : *this)
    if (member.key() == key) found = member;
  return found;
}

// For the keys b, a, a the sort gives a, a, b with the two a's still in document order, and the
// pass after it keeps the second a and then b.
std::vector<Value> Value::sorted_members() const {
  std::vector<Value> members;
  for (const Value member : *this) members.push_back(member);
  // An insertion sort, which keeps the order of equal keys: an object has
  // few members, most often in the order of their keys already.
  for (size_t i = 1; i < members.size(); ++i)
    for (size_t j = i; j > 0 && members[j].key() < members[j - 1].key(); --j) std::swap(members[j], members[j - 1]);
  // Of a key that comes twice, the later member counts.
  size_t kept = 0;
  // The kept members are written over the front of the same vector. That works because kept never
  // runs ahead of i, so no member is overwritten before it has been looked at.
  for (size_t i = 0; i < members.size(); ++i)
    if (i + 1 == members.size() || members[i + 1].key() != members[i].key()) members[kept++] = members[i];
  // This only ever shrinks the vector. The fill value is there because Value has no default
  // constructor and resize must be given one.
  members.resize(kept, Value(*tree_, at_));
  return members;
}

Json Value::json() const {
  const ValueTree::Node& node = tree_->nodes_[at_];
  switch (node.type) {
    case ValueType::null: return Json();
    case ValueType::boolean: return Json(node.integer != 0);
    case ValueType::integer: return Json(node.integer);
    case ValueType::unsigned_integer: return Json(node.unsigned_integer);
    case ValueType::floating: return Json(node.floating);
    case ValueType::string: return Json(std::string(text()));
    case ValueType::array: {
      Json out = Json::array();
      for (const Value element : *this) out.push_back(element.json());
      return out;
    }
    case ValueType::object: {
      Json out = Json::object();
      // Assigning through the key lets a later member replace an earlier one of the same key, so
      // the result shows the value that find would return.
      for (const Value member : *this) out[std::string(member.key())] = member.json();
      return out;
    }
  }
  return Json();
}

// Clearing keeps the vectors' and the string's storage for the next record. Every Value and text
// view taken from the tree before this call is void after it.
void ValueTree::start() {
  nodes_.clear();
  texts_.clear();
  open_.clear();
  twice_.clear();
  started_ = false;
}

// The key is remembered as a position in texts_, not as a view, since the string may move as it
// grows. It must come directly before its value: the next add takes whatever key was noted last.
void ValueTree::key(std::string_view key) {
  key_at_ = texts_.size();
  key_size_ = key.size();
  texts_.append(key);
}

// Appends a node and counts it in the innermost open array or object only, so count covers direct
// members and not deeper ones. The end set here is right for a scalar; for an array or object it
// is provisional until close.
uint32_t ValueTree::add(ValueType type) {
  const uint32_t at = static_cast<uint32_t>(nodes_.size());
  Node& node = nodes_.emplace_back();
  node.type = type;
  node.end = at + 1;
  node.count = 0;
  node.keys = 0;
  // With nothing open this is the record's root, which has no parent to count it and no key. An
  // element of an array likewise keeps an empty key.
  if (open_.empty()) {
    started_ = true;
  } else {
    Node& parent = nodes_[open_.back()];
    ++parent.count;
    if (parent.type == ValueType::object) {
      node.key_at = key_at_;
      node.key_size = key_size_;
    }
  }
  return at;
}

void ValueTree::scalar(ValueType type, long long integer, unsigned long long unsigned_integer, double floating) {
  Node& node = nodes_[add(type)];
  node.integer = integer;
  node.unsigned_integer = unsigned_integer;
  node.floating = floating;
}

void ValueTree::string(std::string_view text) {
  const size_t at = texts_.size();
  texts_.append(text);
  Node& node = nodes_[add(ValueType::string)];
  node.text_at = at;
  node.text_size = text.size();
}

void ValueTree::open(ValueType type) { open_.push_back(add(type)); }

// Everything added since the matching open lies inside this node, so its end is the present node
// count. For {"a":[1,2],"b":3} the object is node 0, the array 1, its numbers 2 and 3, and b is 4:
// the array ends at 4 and the object at 5, so iteration steps 1, 4, 5 and passes over the numbers.
// An array or object must be open when this is called.
void ValueTree::close() {
  const uint32_t at = open_.back();
  open_.pop_back();
  nodes_[at].end = static_cast<uint32_t>(nodes_.size());
  if (nodes_[at].type == ValueType::object) find_keys_twice(at);
}

// The keys of the object in a hash table (open addressing, FNV-1a): a
// record's keys cost one look each, where comparing each with all the
// others would cost more than the rest of the load.
void ValueTree::find_keys_twice(uint32_t object) {
  Node& node = nodes_[object];
  // Starts from every member and is lowered once for each repeat found below, which makes size()
  // count distinct keys.
  node.keys = node.count;
  if (node.count < 2) return;
  // A power of two lets a mask pick the slot, and at least twice as many slots as members leaves
  // some empty, so each probe below comes to an end. Three members need 6 slots and get 8.
  size_t capacity = 4;
  while (capacity < 2 * size_t{node.count}) capacity *= 2;
  constexpr uint32_t EMPTY = 0xFFFFFFFFu;
  slots_.assign(capacity, {EMPTY, 0});
  const Value whole(*this, object);
  size_t twice_before = twice_.size();
  for (const Value member : whole) {
    const std::string_view key = member.key();
    uint32_t hash = 2166136261u;
    // The cast to unsigned char keeps a byte above 127 from being sign-extended into the upper
    // bits of the hash. The multiplication wraps at 32 bits, as FNV-1a wants.
    for (const char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    for (size_t slot = hash & (capacity - 1);; slot = (slot + 1) & (capacity - 1)) {
      if (slots_[slot].first == EMPTY) {
        slots_[slot] = {member.at(), hash};
        break;
      }
      // The hashes first: most keys that share a slot are not the same.
      if (slots_[slot].second == hash && Value(*this, slots_[slot].first).key() == key) {
        // The first member of a key stays in the table and each later one is listed, so a key that
        // comes three times adds two entries and lowers keys by two.
        twice_.push_back(member.at());
        --nodes_[object].keys;
        break;
      }
    }
  }
  // The members of an object close before it: the list keeps the document's order.
  if (twice_before != twice_.size()) std::sort(twice_.begin(), twice_.end());
}

// Made once for each, in a deque, which keeps them in place as it grows.
const std::vector<uint8_t>& named_bits_for(const RecordKind& kind, size_t size) {
  struct Known {
    const RecordKind* kind;
    size_t size;
    std::vector<uint8_t> bits;
  };
  // Entries are matched by the address of the kind, not by its name, so a RecordKind passed here
  // must stay where it is for as long as the table is used, which is to the program's end.
  static std::deque<Known> known;
  for (const Known& entry : known)
    if (entry.kind == &kind && entry.size == size) return entry.bits;
  known.push_back({&kind, size, named_bits(kind, size)});
  return known.back().bits;
}

std::string at_index(const std::string& path, size_t index) { return path + "[" + std::to_string(index) + "]"; }


// Orders by zone, then net, node and point. The decoder's node_index must be sorted by this same
// order, because node_position searches it by halves.
bool address_less(const FtnAddress& a, const FtnAddress& b) {
  if (a.zone != b.zone) return a.zone < b.zone;
  if (a.net != b.net) return a.net < b.net;
  if (a.node != b.node) return a.node < b.node;
  return a.point < b.point;
}

namespace {

std::optional<uint32_t> node_position(const Decoder& decoder, const FtnAddress& address) {
  // The search gives the first entry that is not less than the address, which may be a different,
  // greater one; hence the test for equality after it. An index not yet sorted would give wrong
  // answers here.
  const auto found = std::lower_bound(
      decoder.node_index.begin(), decoder.node_index.end(), address,
      [](const std::pair<FtnAddress, uint32_t>& entry, const FtnAddress& a) { return address_less(entry.first, a); });
  if (found == decoder.node_index.end() || !(found->first == address)) return std::nullopt;
  return found->second;
}

// A whole number of the value, or nothing after the problem.
std::optional<long long> whole_number(const Value& value, const Place& path, Problems& problems) {
  // This test comes first because is_number_integer also holds for unsigned values. Refusing
  // anything above 32 bits here keeps the cast to long long from changing the number.
  if (value.is_number_unsigned()) {
    const auto number = value.unsigned_integer();
    if (number > 0xFFFFFFFFull) {
      problems.add(path, std::to_string(number) + " is too large");
      return std::nullopt;
    }
    return static_cast<long long>(number);
  }
  if (value.is_number_integer()) return value.integer();
  problems.add(path, quoted(value) + " is not a whole number");
  return std::nullopt;
}

}  // namespace

// Both bounds are allowed values, and at most one problem is named for a value. With 0 to 65535,
// 70000 is reported as more than 65535, while 5000000000 is already stopped by whole_number as too
// large.
std::optional<long long> number_in(const Value& value, const Place& path, long long low, long long high,
                                   Problems& problems) {
  const std::optional<long long> number = whole_number(value, path, problems);
  if (!number) return std::nullopt;
  if (*number > high) {
    problems.add(path, std::to_string(*number) + " is more than " + std::to_string(high));
    return std::nullopt;
  }
  if (*number < low) {
    problems.add(path, std::to_string(*number) + " is less than " + std::to_string(low));
    return std::nullopt;
  }
  return number;
}

namespace {

// Takes a string, converted to the file's code page, or an object whose one key is "hex", which
// gives the bytes themselves. Both forms then pass the same checks for NUL and length before
// anything is written to the record.
void decode_text(const Value& value, const Place& path, uint8_t* at, size_t width, Decoder& decoder) {
  Problems& problems = decoder.problems;
  std::string& bytes = decoder.text_scratch;
  // The size counts each key once, so an object with "hex" twice still qualifies, and find gives
  // the later of the two.
  const std::optional<Value> hex = value.is_object() && value.size() == 1 ? value.find("hex") : std::nullopt;
  if (value.is_string()) {
    if (!file_text_from_utf8(value.text(), bytes)) {
      problems.add(path, quoted(value) + " holds a character that the file's code page lacks");
      return;
    }
  } else if (hex && hex->is_string()) {
    const std::optional<std::string> decoded = bytes_of_hex(hex->text());
    if (!decoded) {
      problems.add(Place(path, "hex"), "is not hex");
      return;
    }
    bytes = *decoded;
  } else {
    problems.add(path, quoted(value) + " is not a text");
    return;
  }
  if (bytes.find('\0') != std::string::npos) {
    problems.add(path, "holds a NUL, which would end the text there");
    return;
  }
  if (bytes.size() > width) {
    problems.add(path, "is " + std::to_string(bytes.size()) + " bytes long, more than the " + std::to_string(width) +
                           " of its field");
    return;
  }
  // Text that fills its field exactly has no NUL after it. Shorter text gets one, and the bytes
  // beyond stay as they were, which keeps any unnamed bytes laid there: "AB" in a field of 8
  // writes three bytes and leaves five.
  std::copy(bytes.begin(), bytes.end(), at);
  if (bytes.size() < width) at[bytes.size()] = 0;
}

// A node reference: an address of a node in the document, or a position.
std::optional<uint32_t> node_reference(const Value& value, const Place& path, uint32_t limit,
                                       Decoder& decoder) {
  // An address is looked up in node_index, which must therefore be complete and sorted before a
  // record with references is decoded. The position found this way is not compared with limit;
  // only a number is.
  if (value.is_string()) {
    const std::optional<FtnAddress> address = address_of_text(value.text());
    if (!address) {
      decoder.problems.add(path, quoted(value) + " is not an address zone:net/node.point");
      return std::nullopt;
    }
    const std::optional<uint32_t> position = node_position(decoder, *address);
    if (!position) decoder.problems.add(path, quoted(value) + " is the address of no node of the document");
    return position;
  }
  const std::optional<long long> number = number_in(value, path, 0, limit - 1, decoder.problems);
  if (!number) return std::nullopt;
  return static_cast<uint32_t>(*number);
}

// The caller has already made sure that the field lies wholly within the record's size, so the
// writes here do not check it again. On a problem the field is left unset or partly set, and
// decoding goes on to find further problems.
void decode_field(const Field& field, const Value& value, const Place& path, uint8_t* record, size_t size,
                  Decoder& decoder) {
  Problems& problems = decoder.problems;
  uint8_t* at = record + field.offset;
  const size_t width = field_width(field, size);
  switch (field.kind) {
    case FieldKind::number: {
      const auto number = number_in(value, path, 0, field_max(field), problems);
      if (number) put_field_value(field, at, static_cast<uint32_t>(*number));
      break;
    }
    case FieldKind::signed_number: {
      const auto number = number_in(value, path, -32768, 32767, problems);
      // The number is stored as its 16-bit two's complement pattern: -1 becomes 0xFFFF.
      if (number) put_u16(at, static_cast<uint16_t>(static_cast<int16_t>(*number)));
      break;
    }
    case FieldKind::text:
      decode_text(value, path, at, width, decoder);
      break;
    case FieldKind::address: {
      const std::optional<FtnAddress> address =
          value.is_string() ? address_of_text(value.text()) : std::nullopt;
      if (address)
        write_address(at, *address);
      else
        problems.add(path, quoted(value) + " is not an address zone:net/node.point");
      break;
    }
    case FieldKind::flags: {
      if (!value.is_array()) {
        problems.add(path, quoted(value) + " is not a list of flags");
        break;
      }
      // The index is advanced for bad and good names alike, so a problem names the element's true
      // position in the list.
      size_t i = 0;
      for (const Value name : value) {
        const FlagBit* found = name.is_string() ? flag_named(field, name.text()) : nullptr;
        if (found == nullptr) {
          std::string known;
          for (const FlagBit& bit : field.flags) known += std::string(known.empty() ? "" : ", ") + bit.name;
          problems.add(Place(path, i++), quoted(name) + " is none of the flags " + known);
          continue;
        }
        ++i;
        // The flag's bit is added to the byte instead of replacing it, since other flags and
        // unnamed bits may share that byte.
        at[found->byte] = static_cast<uint8_t>(at[found->byte] | found->mask);
      }
      break;
    }
    case FieldKind::groups: {
      if (!value.is_string()) {
        problems.add(path, quoted(value) + " is not a text of group letters");
        break;
      }
      // The set is gathered apart from the record and copied over its 4 bytes in one go. An
      // unknown letter ends only the loop, so the letters before it are still copied; the problem
      // already makes the record unusable.
      GroupSet set;
      for (const char c : value.text()) {
        const int group = group_index(c);
        if (group == GROUP_INVALID) {
          problems.add(path, quoted(value) + ": '" + std::string(1, c) + "' is no group (A to Z, 1 to 6)");
          break;
        }
        group_add(set, group);
      }
      std::copy(set.bytes, set.bytes + 4, at);
      break;
    }
    case FieldKind::group: {
      // A group may be one letter or digit, or the byte's value as a number. The number form takes
      // all of 0 to 255, so a byte that no letter stands for can be given too.
      if (value.is_string()) {
        const std::string_view text = value.text();
        const int group = text.size() == 1 ? group_index(text[0]) : GROUP_INVALID;
        if (group == GROUP_INVALID)
          problems.add(path, quoted(value) + " is no group (A to Z, 1 to 6)");
        else
          at[0] = static_cast<uint8_t>(group);
      } else if (const auto number = number_in(value, path, 0, 255, problems)) {
        at[0] = static_cast<uint8_t>(*number);
      }
      break;
    }
    case FieldKind::word: {
      if (value.is_string()) {
        // A result equal to the number of words means that no word matched.
        const size_t found = word_value(field, value.text());
        if (found == field.words.size()) {
          std::string known;
          // The word list may have null entries, values without a word. They are left out of the
          // message, and such a value can be given as a number.
          for (const char* word : field.words)
            if (word != nullptr) known += std::string(known.empty() ? "" : ", ") + word;
          problems.add(path, quoted(value) + " is none of " + known);
        } else {
          put_field_value(field, at, static_cast<uint32_t>(found));
        }
      } else if (const auto number = number_in(value, path, 0, field_max(field), problems)) {
        put_field_value(field, at, static_cast<uint32_t>(*number));
      }
      break;
    }
    case FieldKind::area_numbers:
    case FieldKind::node_refs: {
      if (!value.is_array()) {
        problems.add(path, quoted(value) + " is not a list");
        break;
      }
      // The field is a bit set, so its width in bytes times 8 bounds the numbers: 4 bytes hold 0
      // to 31.
      const uint32_t limit = static_cast<uint32_t>(width * 8);
      size_t i = 0;
      for (const Value member : value) {
        const Place element(path, i++);
        std::optional<uint32_t> bit;
        if (field.kind == FieldKind::node_refs) {
          bit = node_reference(member, element, limit, decoder);
        } else if (const auto number = number_in(member, element, 0, 65535, problems)) {
          // An area number is 16 bits; whether the node has its bit depends
          // on the record size (a record of 95 bytes has none).
          bit = static_cast<uint32_t>(*number);
        }
        // The problem was already named where the number or address was read, so the element is
        // passed over and the rest of the list is still checked.
        if (!bit) continue;
        // This is needed even after node_reference, which does not hold a position found by
        // address to the limit, and after the area number's wider check up to 65535. Without it
        // bit_set would write beyond the field.
        if (*bit >= limit) {
          problems.add(element, field.kind == FieldKind::node_refs
                                    ? "node position " + std::to_string(*bit) + " lies beyond the entry's " +
                                          std::to_string(limit) + " node bits"
                                    : "area number " + std::to_string(*bit) + " lies beyond the record's " +
                                          std::to_string(limit) + " area bits");
          continue;
        }
        bit_set(at, *bit);
      }
      break;
    }
    case FieldKind::node_ref: {
      const std::optional<uint32_t> position = node_reference(value, path, 65536, decoder);
      if (position) put_u16(at, static_cast<uint16_t>(*position));
      break;
    }
    case FieldKind::area:
      // The area lies inside the record being decoded and is written in place. This call goes back
      // into decode_record, which stacks its slots above those of the outer record.
      decode_record(AREA_RECORD, value, AREA_RECORD_SIZE, path, decoder, at);
      break;
    // The caller skips these fields, and a record that gives one gets its problem from the
    // caller's last pass.
    case FieldKind::derived:
      break;
  }
}

// The bytes of the record's "unnamed" object: laid first, so that the named
// fields then go over them; a byte that a named field owns must not be there.
void decode_unnamed(const Value& unnamed, const Place& path, size_t size, const std::vector<uint8_t>& named,
                    Problems& problems, uint8_t* out) {
  if (!unnamed.is_object()) {
    problems.add(path, quoted(unnamed) + " is not an object of offsets and hex bytes");
    return;
  }
  // The keys are sorted as text, not as numbers, so "10" is handled and reported before "9".
  for (const Value& value : unnamed.sorted_members()) {
    const std::string key(value.key());
    const Place place(path, key.c_str());
    size_t offset = 0;
    // Seven digits at most keep the offset far from overflow. For a longer key or one with other
    // characters the sum below may wrap, which does no harm as number is false and the offset goes
    // unused.
    bool number = !key.empty() && key.size() <= 7;
    for (const char c : key) {
      if (!is_digit(c)) number = false;
      offset = offset * 10 + static_cast<size_t>(c - '0');
    }
    if (!number || offset >= size) {
      problems.add(place, "is not an offset in the record's " + std::to_string(size) + " bytes");
      continue;
    }
    // A value that is no string gives an empty view here and is reported as not hex further down.
    const std::string_view hex = value.is_string() ? value.text() : std::string_view();
    // The length is checked before hex_into writes to the record. With 100 bytes and offset 98,
    // two bytes or four digits still fit.
    if (value.is_string() && hex.size() / 2 > size - offset) {
      problems.add(place, "runs past the record's " + std::to_string(size) + " bytes");
      continue;
    }
    uint8_t* bytes = out + offset;
    if (!value.is_string() || !hex_into(hex, bytes)) {
      problems.add(place, quoted(value) + " is not hex");
      continue;
    }
    for (size_t i = 0; i < hex.size() / 2; ++i) {
      const uint8_t byte = bytes[i];
      // Ownership is by bit, not by byte: where the named fields own 0xF0, the byte 0x0F is
      // accepted and 0x1F is refused. Zero bits in owned places pass.
      if ((byte & named[offset + i]) != 0) {
        problems.add(place, "byte " + std::to_string(offset + i) + " belongs to a named field");
        break;
      }
    }
  }
}

// For each kind of record, its fields' names and the fields by name, made once.
struct FieldNames {
  // These are views of the kind's own name texts, in the same order as kind.fields, so an index
  // found in either member also serves for the kind's fields.
  std::vector<std::string_view> names;
  std::unordered_map<std::string_view, size_t> fields;
};
const FieldNames& field_names(const RecordKind& kind) {
  static std::deque<std::pair<const RecordKind*, FieldNames>> known;
  for (const auto& entry : known)
    if (entry.first == &kind) return entry.second;
  FieldNames names;
  for (size_t i = 0; i < kind.fields.size(); ++i) {
    names.names.emplace_back(kind.fields[i].name);
    names.fields.emplace(kind.fields[i].name, i);
  }
  known.emplace_back(&kind, std::move(names));
  return known.back().second;
}

}  // namespace

// Decodes a record object into `out` (`size` zero bytes): the members are
// matched to their fields in one pass, and then decoded in the fields' order,
// which is the order the problems are named in.
void decode_record(const RecordKind& kind, const Value& object, size_t size, const Place& path,
                   Decoder& decoder, uint8_t* out) {
  if (!object.is_object()) {
    decoder.problems.add(path, "is not an object");
    return;
  }
  constexpr uint32_t NONE = 0xFFFFFFFFu;
  const FieldNames& names = field_names(kind);
  // The slots of this record, above those of the record that holds it.
  const size_t base = decoder.slots.size();
  // Each slot holds the tree position of the member for one field, or NONE. Slots are reached by
  // index and never by a kept reference, since decoding an area within this record may grow the
  // vector and move it.
  decoder.slots.resize(base + kind.fields.size(), NONE);
  std::optional<Value> unnamed;
  bool unknown = false;
  size_t next = 0;  // the dump writes the fields in their order: the likely one
  for (const Value member : object) {
    const std::string_view key = member.key();
    if (key == "unnamed") {
      unnamed = member;
      continue;
    }
    // The key is first compared with the field expected next, which saves the look in the hash map
    // when the document is in order. After a key out of order the guess goes on from that field.
    size_t index = next;
    if (index >= kind.fields.size() || key != names.names[index]) {
      const auto found = names.fields.find(key);
      if (found == names.fields.end()) {
        unknown = true;
        continue;
      }
      index = found->second;
    }
    next = index + 1;
    const Field& field = kind.fields[index];
    // Such a key gets no slot. A field of offset 90 and width 8 ends at 98, so a record of 95
    // bytes does not have it.
    if (field.kind == FieldKind::derived || field.offset + field_width(field, size) > size) {
      unknown = true;
      continue;
    }
    // A key that comes twice overwrites its slot, so the later member is the one decoded.
    decoder.slots[base + index] = member.at();
  }
  if (unnamed)
    decode_unnamed(*unnamed, Place(path, "unnamed"), size, named_bits_for(kind, size), decoder.problems, out);
  for (size_t i = 0; i < kind.fields.size(); ++i) {
    const Field& field = kind.fields[i];
    // The same test as in the matching pass: a field that this record cannot hold is not reported
    // as missing.
    if (field.kind == FieldKind::derived || field.offset + field_width(field, size) > size) continue;
    const uint32_t at = decoder.slots[base + i];
    if (at == NONE) {
      decoder.problems.add(Place(path, field.name), "is missing");
      continue;
    }
    decode_field(field, Value(object.tree(), at), Place(path, field.name), out, size, decoder);
  }
  // Gives the slots back, so that an outer record finds the vector at the length it had before
  // this call.
  decoder.slots.resize(base);
  // A key of no field, or of a field the load counts itself (a field beyond
  // the record's size is let be).
  if (!unknown) return;
  // This second pass runs only when a key was set aside, and names those keys in sorted order
  // after the problems of the fields. A known field beyond the record's size matches neither
  // condition and passes silently.
  for (const Value& member : object.sorted_members()) {
    const std::string key(member.key());
    if (key == "unnamed") continue;
    const auto named = names.fields.find(key);
    if (named == names.fields.end())
      decoder.problems.add(Place(path, key.c_str()), "is no field of " + std::string(kind.name) + " records");
    else if (kind.fields[named->second].kind == FieldKind::derived)
      decoder.problems.add(Place(path, key.c_str()), "is counted by the load from the document; leave it out");
  }
}
