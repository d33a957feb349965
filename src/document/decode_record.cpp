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
#include <string>
#include <vector>

std::string quoted(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string at_index(const std::string& path, size_t index) { return path + "[" + std::to_string(index) + "]"; }


bool address_less(const FtnAddress& a, const FtnAddress& b) {
  if (a.zone != b.zone) return a.zone < b.zone;
  if (a.net != b.net) return a.net < b.net;
  if (a.node != b.node) return a.node < b.node;
  return a.point < b.point;
}

namespace {

std::optional<uint32_t> node_position(const Decoder& decoder, const FtnAddress& address) {
  const auto found = std::lower_bound(
      decoder.node_index.begin(), decoder.node_index.end(), address,
      [](const std::pair<FtnAddress, uint32_t>& entry, const FtnAddress& a) { return address_less(entry.first, a); });
  if (found == decoder.node_index.end() || !(found->first == address)) return std::nullopt;
  return found->second;
}

// A whole number of the value, or nothing after the problem.
std::optional<long long> whole_number(const Json& value, const Place& path, Problems& problems) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<unsigned long long>();
    if (number > 0xFFFFFFFFull) {
      problems.add(path, std::to_string(number) + " is too large");
      return std::nullopt;
    }
    return static_cast<long long>(number);
  }
  if (value.is_number_integer()) return value.get<long long>();
  problems.add(path, quoted(value) + " is not a whole number");
  return std::nullopt;
}

}  // namespace

std::optional<long long> number_in(const Json& value, const Place& path, long long low, long long high,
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

unsigned mask_shift(uint32_t mask) {
  unsigned shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

uint32_t field_max(const Field& field) {
  if (field.mask != 0) return field.mask >> mask_shift(field.mask);
  return field.width >= 4 ? 0xFFFFFFFFu : (uint32_t{1} << (8 * field.width)) - 1;
}

void put_field_value(const Field& field, uint8_t* at, uint32_t value) {
  const uint32_t placed = field.mask != 0 ? (value << mask_shift(field.mask)) & field.mask : value;
  for (size_t i = 0; i < field.width; ++i) at[i] = static_cast<uint8_t>(at[i] | (placed >> (8 * i)));
}


void decode_text(const Json& value, const Place& path, uint8_t* at, size_t width, Decoder& decoder) {
  Problems& problems = decoder.problems;
  std::string& bytes = decoder.text_scratch;
  if (value.is_string()) {
    const std::string& utf8 = value.get_ref<const std::string&>();
    if (!file_text_from_utf8(utf8, bytes)) {
      problems.add(path, quoted(value) + " holds a character that the file's code page lacks");
      return;
    }
  } else if (value.is_object() && value.size() == 1 && value.contains("hex") && value["hex"].is_string()) {
    const std::optional<std::string> decoded = bytes_of_hex(value["hex"].get_ref<const std::string&>());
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
  std::copy(bytes.begin(), bytes.end(), at);
  if (bytes.size() < width) at[bytes.size()] = 0;
}

// A node reference: an address of a node in the document, or a position.
std::optional<uint32_t> node_reference(const Json& value, const Place& path, uint32_t limit,
                                       Decoder& decoder) {
  if (value.is_string()) {
    const std::optional<FtnAddress> address = address_of_text(value.get_ref<const std::string&>());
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

void decode_field(const Field& field, const Json& value, const Place& path, uint8_t* record, size_t size,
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
      if (number) put_u16(at, static_cast<uint16_t>(static_cast<int16_t>(*number)));
      break;
    }
    case FieldKind::text:
      decode_text(value, path, at, width, decoder);
      break;
    case FieldKind::address: {
      const std::optional<FtnAddress> address =
          value.is_string() ? address_of_text(value.get_ref<const std::string&>()) : std::nullopt;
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
      for (size_t i = 0; i < value.size(); ++i) {
        const Json& name = value[i];
        const FlagBit* found = nullptr;
        for (const FlagBit& bit : field.flags)
          if (name.is_string() && name.get_ref<const std::string&>() == bit.name) found = &bit;
        if (found == nullptr) {
          std::string known;
          for (const FlagBit& bit : field.flags) known += std::string(known.empty() ? "" : ", ") + bit.name;
          problems.add(Place(path, i), quoted(name) + " is none of the flags " + known);
          continue;
        }
        at[found->byte] = static_cast<uint8_t>(at[found->byte] | found->mask);
      }
      break;
    }
    case FieldKind::groups: {
      if (!value.is_string()) {
        problems.add(path, quoted(value) + " is not a text of group letters");
        break;
      }
      GroupSet set;
      for (const char c : value.get_ref<const std::string&>()) {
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
      if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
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
        const std::string& text = value.get_ref<const std::string&>();
        size_t found = field.words.size();
        for (size_t i = 0; i < field.words.size(); ++i)
          if (field.words[i] != nullptr && text == field.words[i]) found = i;
        if (found == field.words.size()) {
          std::string known;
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
      const uint32_t limit = static_cast<uint32_t>(width * 8);
      for (size_t i = 0; i < value.size(); ++i) {
        const Place element(path, i);
        std::optional<uint32_t> bit;
        if (field.kind == FieldKind::node_refs) {
          bit = node_reference(value[i], element, limit, decoder);
        } else if (const auto number = number_in(value[i], element, 0, 65535, problems)) {
          // An area number is 16 bits; whether the node has its bit depends
          // on the record size (a record of 95 bytes has none).
          bit = static_cast<uint32_t>(*number);
        }
        if (!bit) continue;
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
      decode_record(AREA_RECORD, value, AREA_RECORD_SIZE, path, decoder, at);
      break;
    case FieldKind::derived:
      break;
  }
}

// The bytes of the record's "unnamed" object: laid first, so that the named
// fields then go over them; a byte that a named field owns must not be there.
void decode_unnamed(const Json& unnamed, const Place& path, size_t size, const std::vector<uint8_t>& named,
                    Problems& problems, uint8_t* out) {
  if (!unnamed.is_object()) {
    problems.add(path, quoted(unnamed) + " is not an object of offsets and hex bytes");
    return;
  }
  for (const auto& [key, value] : unnamed.items()) {
    const Place place(path, key.c_str());
    size_t offset = 0;
    bool number = !key.empty() && key.size() <= 7;
    for (const char c : key) {
      if (!is_digit(c)) number = false;
      offset = offset * 10 + static_cast<size_t>(c - '0');
    }
    if (!number || offset >= size) {
      problems.add(place, "is not an offset in the record's " + std::to_string(size) + " bytes");
      continue;
    }
    const std::string* hex = value.is_string() ? &value.get_ref<const std::string&>() : nullptr;
    if (hex != nullptr && hex->size() / 2 > size - offset) {
      problems.add(place, "runs past the record's " + std::to_string(size) + " bytes");
      continue;
    }
    uint8_t* bytes = out + offset;
    if (hex == nullptr || !hex_into(*hex, bytes)) {
      problems.add(place, quoted(value) + " is not hex");
      continue;
    }
    for (size_t i = 0; i < hex->size() / 2; ++i) {
      const uint8_t byte = bytes[i];
      if ((byte & named[offset + i]) != 0) {
        problems.add(place, "byte " + std::to_string(offset + i) + " belongs to a named field");
        break;
      }
    }
  }
}

// The bits each kind and size of record's named fields own, made once: in a
// deque, which keeps them in place as it grows.
const std::vector<uint8_t>& named_bits_for(const RecordKind& kind, size_t size) {
  struct Known {
    const RecordKind* kind;
    size_t size;
    std::vector<uint8_t> bits;
  };
  static std::deque<Known> known;
  for (const Known& entry : known)
    if (entry.kind == &kind && entry.size == size) return entry.bits;
  known.push_back({&kind, size, named_bits(kind, size)});
  return known.back().bits;
}

}  // namespace

// Decodes a record object into `out` (`size` zero bytes).
void decode_record(const RecordKind& kind, const Json& object, size_t size, const Place& path,
                   Decoder& decoder, uint8_t* out) {
  if (!object.is_object()) {
    decoder.problems.add(path, "is not an object");
    return;
  }
  if (const auto unnamed = object.find("unnamed"); unnamed != object.end())
    decode_unnamed(*unnamed, Place(path, "unnamed"), size, named_bits_for(kind, size), decoder.problems, out);
  size_t found = object.contains("unnamed") ? 1 : 0;
  for (const Field& field : kind.fields) {
    if (field.kind == FieldKind::derived || field.offset + field_width(field, size) > size) continue;
    const auto value = object.find(field.name);
    if (value == object.end()) {
      decoder.problems.add(Place(path, field.name), "is missing");
      continue;
    }
    ++found;
    decode_field(field, *value, Place(path, field.name), out, size, decoder);
  }
  // Every key was a field's: none is unknown.
  if (found == object.size()) return;
  for (const auto& [key, value] : object.items()) {
    if (key == "unnamed") continue;
    const Field* named = nullptr;
    for (const Field& field : kind.fields)
      if (key == field.name) named = &field;
    if (named == nullptr)
      decoder.problems.add(Place(path, key.c_str()), "is no field of " + std::string(kind.name) + " records");
    else if (named->kind == FieldKind::derived)
      decoder.problems.add(Place(path, key.c_str()), "is counted by the load from the document; leave it out");
  }
}
