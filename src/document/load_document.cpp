// Reads the configuration's JSON document, checks it whole, and lays out the
// configuration it describes.
//
// The document is read as it comes (nlohmann's SAX interface), one record at
// a time, so that a document of hundreds of megabytes never lies in memory:
// each node and area goes to a scratch file as soon as it is read, and only
// the header, the blocks and an index of the node addresses and area names
// are held. That is why the sections must come in the dump's order (the
// header tells how large a node is; the blocks name nodes by their address).
#include "document/document.h"

#include "addr/bitset.h"
#include "addr/groups.h"
#include "base/ascii.h"
#include "base/bytes.h"
#include "base/digest.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "document/document_text.h"
#include "document/record_fields.h"
#include "platform/platform.h"
#include "store/layout.h"
#include "text/code_page.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <deque>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Json = nlohmann::json;

bool forced = false;

// --- reading the file ---------------------------------------------------------

// Reads and writes go in pieces of this size: large enough that the calls
// cost nothing beside the parse, small enough for tarvik-small's bound.
constexpr size_t PIECE = size_t{256} << 10;

// The document's bytes from an open file, a piece at a time, handed to
// the parser one character at a time through an iterator: nlohmann's stream
// input costs a virtual call a character, which was the larger part of a
// load's parse.
class FileChunks {
 public:
  explicit FileChunks(int fd) : fd_(fd), buffer_(PIECE) {}
  int error() const { return error_; }

  bool at_end() {
    if (next_ < end_) return false;
    return !refill();
  }
  char current() const { return *next_; }
  void advance() { ++next_; }

 private:
  bool refill() {
    if (done_) return false;
    const int64_t got = platform::read_fully(fd_, buffer_.data(), buffer_.size());
    if (got < 0) error_ = platform::last_error();
    if (got <= 0) {
      done_ = true;
      return false;
    }
    next_ = buffer_.data();
    end_ = next_ + got;
    return true;
  }

  int fd_;
  std::vector<char> buffer_;
  const char* next_ = nullptr;
  const char* end_ = nullptr;
  bool done_ = false;
  int error_ = 0;
};

// An input iterator over FileChunks; the default one is the end.
class ChunkIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  ChunkIterator() = default;
  explicit ChunkIterator(FileChunks& chunks) : chunks_(&chunks) {}
  char operator*() const { return chunks_->current(); }
  ChunkIterator& operator++() {
    chunks_->advance();
    return *this;
  }
  // Only a comparison with the end is ever made.
  bool operator==(const ChunkIterator& other) const { return at_end() == other.at_end(); }
  bool operator!=(const ChunkIterator& other) const { return !(*this == other); }

 private:
  bool at_end() const { return chunks_ == nullptr || chunks_->at_end(); }
  FileChunks* chunks_ = nullptr;
};

// --- problems -----------------------------------------------------------------

// A place in the document ("nodes[12].level"), put into words only when a
// problem is found there: the path of every field read would cost more than
// reading the field.
class Place {
 public:
  Place(const char* name) : name_(name) {}  // NOLINT: a section's name is a place
  Place(const std::string& text) : text_(&text) {}  // NOLINT: as is a path already in words
  Place(const Place& parent, const char* key) : parent_(&parent), name_(key) {}
  Place(const Place& parent, size_t index) : parent_(&parent), index_(index), indexed_(true) {}

  std::string text() const {
    std::string out = parent_ != nullptr ? parent_->text() : std::string();
    if (text_ != nullptr) return out + *text_;
    if (indexed_) return out + "[" + std::to_string(index_) + "]";
    if (!out.empty()) out += '.';
    return out + name_;
  }

 private:
  const Place* parent_ = nullptr;
  const std::string* text_ = nullptr;
  const char* name_ = "";
  size_t index_ = 0;
  bool indexed_ = false;
};

// The problems found, each printed as it is found, up to a limit: a document
// with one mistake repeated in every record need not print them all.
class Problems {
 public:
  void add(const Place& place, const std::string& what) {
    if (count_ < SHOWN) err_line("%s: %s", place.text().c_str(), what.c_str());
    ++count_;
  }
  size_t count() const { return count_; }
  size_t unshown() const { return count_ > SHOWN ? count_ - SHOWN : 0; }

 private:
  static constexpr size_t SHOWN = 100;
  size_t count_ = 0;
};

std::string quoted(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// --- the tables' scratch file -----------------------------------------------

class TablesOut {
 public:
  explicit TablesOut(int fd) : fd_(fd) { buffer_.reserve(BUFFER); }
  void put(const uint8_t* bytes, size_t size) {
    buffer_.insert(buffer_.end(), bytes, bytes + size);
    length_ += size;
    if (buffer_.size() >= BUFFER) flush();
  }
  bool finish() {
    flush();
    return error_ == 0;
  }
  uint64_t length() const { return length_; }
  int error() const { return error_; }

 private:
  void flush() {
    if (error_ == 0 && !buffer_.empty() &&
        platform::write_fully(fd_, buffer_.data(), buffer_.size()) != static_cast<int64_t>(buffer_.size()))
      error_ = platform::last_error();
    buffer_.clear();
  }
  static constexpr size_t BUFFER = PIECE;
  int fd_;
  std::vector<uint8_t> buffer_;
  uint64_t length_ = 0;
  int error_ = 0;
};

// --- records ------------------------------------------------------------------

std::string at_index(const std::string& path, size_t index) { return path + "[" + std::to_string(index) + "]"; }

// What the decoding of records needs besides the record: the node addresses
// by position (for references), and where problems go.
struct Decoder {
  Problems problems;
  std::vector<std::pair<FtnAddress, uint32_t>> node_index;  // sorted by address once the nodes are read
  bool node_index_ready = false;
  std::string text_scratch;
};

bool address_less(const FtnAddress& a, const FtnAddress& b) {
  if (a.zone != b.zone) return a.zone < b.zone;
  if (a.net != b.net) return a.net < b.net;
  if (a.node != b.node) return a.node < b.node;
  return a.point < b.point;
}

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

void decode_record(const RecordKind& kind, const Json& object, size_t size, const Place& path,
                   Decoder& decoder, uint8_t* out);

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

// --- the document ---------------------------------------------------------------

// The sections of the document, in the order they must come.
enum class Section { none, format, digest, header, nodes, areas, blocks, done };

struct SectionName {
  Section section;
  const char* name;
};
constexpr SectionName SECTIONS[] = {
    {Section::format, "format"}, {Section::digest, "digest"}, {Section::header, "header"},
    {Section::nodes, "nodes"},   {Section::areas, "areas"},   {Section::blocks, "blocks"},
};

// Builds the value of one record (or scalar) from the parser's events.
class ValueBuilder {
 public:
  bool active() const { return active_; }
  bool complete() const { return active_ && stack_.empty() && started_; }
  void start() {
    active_ = true;
    started_ = false;
    root_ = Json();
    stack_.clear();
    keys_twice.clear();
  }
  Json take() {
    active_ = false;
    return std::move(root_);
  }

  void value(Json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      started_ = true;
      return;
    }
    Json& top = *stack_.back();
    if (top.is_object()) {
      note_twice(top);
      top[key_] = std::move(value);
    } else {
      top.push_back(std::move(value));
    }
  }
  void open(Json container) {
    Json* placed = nullptr;
    if (stack_.empty()) {
      root_ = std::move(container);
      started_ = true;
      placed = &root_;
    } else {
      Json& top = *stack_.back();
      if (top.is_object()) {
        note_twice(top);
        top[key_] = std::move(container);
        placed = &top[key_];
      } else {
        top.push_back(std::move(container));
        placed = &top.back();
      }
    }
    stack_.push_back(placed);
  }
  void close() { stack_.pop_back(); }
  void key(const std::string& key) { key_ = key; }
  // The keys that came twice in one object of the value: the later would
  // silently take the earlier one's place.
  std::vector<std::string> keys_twice;

 private:
  void note_twice(const Json& object) {
    if (object.contains(key_)) keys_twice.push_back(key_);
  }

  bool active_ = false;
  bool started_ = false;
  Json root_;
  std::vector<Json*> stack_;
  std::string key_;
};

class DocumentReader : public nlohmann::json_sax<Json> {
 public:
  DocumentReader(TablesOut& tables, Decoder& decoder) : tables_(tables), decoder_(decoder) {}

  // The parser's events.
  bool null() override { return scalar(Json()); }
  bool boolean(bool value) override { return scalar(Json(value)); }
  bool number_integer(number_integer_t value) override { return scalar(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return scalar(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return scalar(Json(value)); }
  bool string(string_t& value) override { return scalar(Json(std::move(value))); }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }
  bool key(string_t& key) override {
    if (builder_.active()) {
      builder_.key(key);
      return true;
    }
    if (depth_ == 1) top_key(key);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    syntax_error_ = error.what();
    // The library's prefix, "[json.exception.parse_error.101] ", says nothing to a sysop.
    const size_t end = syntax_error_.find("] ");
    if (end != std::string::npos) syntax_error_.erase(0, end + 2);
    return false;
  }

  const std::string& syntax_error() const { return syntax_error_; }

  // What the document held, once the parser is done.
  std::optional<long long> format;
  std::string digest;
  std::vector<uint8_t> header;
  size_t node_count = 0;
  size_t area_count = 0;
  std::vector<uint8_t> extension;
  bool seen[static_cast<int>(Section::done) + 1] = {};

 private:
  void top_key(const std::string& key) {
    section_ = Section::none;
    for (const SectionName& entry : SECTIONS)
      if (key == entry.name) section_ = entry.section;
    if (section_ == Section::none) {
      decoder_.problems.add(key, "is no section of the document");
      return;
    }
    if (seen[static_cast<int>(section_)]) {
      decoder_.problems.add(key, "comes twice");
      section_ = Section::none;
      return;
    }
    // A section out of its place is named once, as such, not also as missing.
    seen[static_cast<int>(section_)] = true;
    if (section_ < last_) {
      decoder_.problems.add(key, "comes after a later section: the sections go format, digest, header, nodes, "
                                 "areas, blocks, as the dump writes them");
      section_ = Section::none;
      return;
    }
    if (section_ >= Section::nodes && !seen[static_cast<int>(Section::header)]) {
      decoder_.problems.add(key, "comes before the header, which says how large a node record is");
      section_ = Section::none;
      return;
    }
    last_ = section_;
    if (section_ == Section::areas) finish_nodes();
  }

  bool scalar(Json value) {
    if (builder_.active()) {
      builder_.value(std::move(value));
      return after_value();
    }
    if (depth_ == 1) {
      if (section_ == Section::format) {
        format = value.is_number_integer() ? std::optional<long long>(value.get<long long>()) : std::nullopt;
        if (!format) decoder_.problems.add("format", quoted(value) + " is not a number");
      } else if (section_ == Section::digest) {
        if (value.is_string())
          digest = value.get<std::string>();
        else
          decoder_.problems.add("digest", quoted(value) + " is not a text");
      } else if (section_ != Section::none) {
        decoder_.problems.add(name_of(section_), "is not " + std::string(section_ == Section::header
                                                                              ? "an object"
                                                                              : "a list"));
      }
      return true;
    }
    if (depth_ == 2 && in_list()) {
      builder_.start();
      builder_.value(std::move(value));
      return after_value();
    }
    return true;
  }

  bool open(Json container) {
    ++depth_;
    if (builder_.active()) {
      builder_.open(std::move(container));
      return true;
    }
    if (depth_ == 2 && section_ == Section::header && container.is_object()) {
      builder_.start();
      builder_.open(std::move(container));
      return true;
    }
    if (depth_ == 2 && section_ != Section::none && !in_list() && section_ != Section::header) {
      decoder_.problems.add(name_of(section_), "is not " + std::string(section_ <= Section::digest ? "a value"
                                                                                                   : "an object"));
      section_ = Section::none;
    } else if (depth_ == 2 && (section_ == Section::header) != container.is_object()) {
      decoder_.problems.add(name_of(section_), section_ == Section::header ? "is not an object" : "is not a list");
      section_ = Section::none;
    } else if (depth_ == 3 && in_list()) {
      builder_.start();
      builder_.open(std::move(container));
    }
    return true;
  }

  bool close() {
    --depth_;
    if (builder_.active()) {
      builder_.close();
      return after_value();
    }
    return true;
  }

  // A record is complete: decode it where its section says.
  bool after_value() {
    if (!builder_.complete()) return true;
    const Json value = builder_.take();
    if (!builder_.keys_twice.empty()) {
      std::string record = name_of(section_);
      if (section_ == Section::nodes) record = at_index(record, node_count);
      if (section_ == Section::areas) record = at_index(record, area_count);
      if (section_ == Section::blocks) record = at_index(record, block_count_);
      for (const std::string& key : builder_.keys_twice)
        decoder_.problems.add(record, "holds the key \"" + key + "\" twice");
    }
    switch (section_) {
      case Section::header: take_header(value); break;
      case Section::nodes: take_node(value); break;
      case Section::areas: take_area(value); break;
      case Section::blocks: take_block(value); break;
      default: break;
    }
    return true;
  }

  bool in_list() const {
    return section_ == Section::nodes || section_ == Section::areas || section_ == Section::blocks;
  }
  static const char* name_of(Section section) {
    for (const SectionName& entry : SECTIONS)
      if (entry.section == section) return entry.name;
    return "";
  }

  void take_header(const Json& value) {
    header.assign(HEADER_SIZE, 0);
    decode_record(HEADER_RECORD, value, HEADER_SIZE, "header", decoder_, header.data());
    node_size_ = get_u16(header.data() + HDR_NODE_RECORD_SIZE);
    group_default_size_ = get_u16(header.data() + HDR_GROUP_DEFAULT_SIZE);
    if (node_size_ < NODE_FIXED_SIZE) {
      decoder_.problems.add("header.node_record_size",
                            std::to_string(node_size_) + " is less than " + std::to_string(NODE_FIXED_SIZE));
      node_size_ = NODE_FIXED_SIZE;
    }
  }

  void take_node(const Json& value) {
    std::vector<uint8_t>& record = record_;
    record.assign(node_size_, 0);
    const std::string path = at_index("nodes", node_count);
    decode_record(NODE_RECORD, value, node_size_, path, decoder_, record.data());
    decoder_.node_index.emplace_back(read_address(record.data()), static_cast<uint32_t>(node_count));
    tables_.put(record.data(), record.size());
    ++node_count;
  }

  void take_area(const Json& value) {
    uint8_t record[AREA_RECORD_SIZE] = {};
    const std::string path = at_index("areas", area_count);
    decode_record(AREA_RECORD, value, AREA_RECORD_SIZE, path, decoder_, record);
    std::string name(field_text(record + 0, 52));
    for (char& c : name) c = ascii_upper(c);
    area_names_.emplace_back(std::move(name), static_cast<uint32_t>(area_count));
    tables_.put(record, sizeof record);
    ++area_count;
  }

  void take_block(const Json& value) {
    finish_nodes();
    const std::string path = at_index("blocks", block_count_++);
    Problems& problems = decoder_.problems;
    if (!value.is_object()) {
      problems.add(path, "is not an object");
      return;
    }
    const auto type_value = value.find("type");
    if (type_value == value.end()) {
      problems.add(path + ".type", "is missing");
      return;
    }
    std::optional<uint16_t> type;
    const BlockKind* kind = nullptr;
    if (type_value->is_string()) {
      for (const BlockKind& known : block_kinds())
        if (type_value->get_ref<const std::string&>() == known.name) kind = &known;
      if (kind != nullptr) type = kind->type;
      else problems.add(path + ".type", quoted(*type_value) + " is no block name (or give the type's number)");
    } else if (const auto number = number_in(*type_value, path + ".type", 0, 65535, problems)) {
      type = static_cast<uint16_t>(*number);
      kind = block_kind_of(*type);
    }
    for (const auto& [key, field] : value.items())
      if (key != "type" && key != "data" && key != "entries" && key != "tail")
        problems.add(path + "." + key, "is no key of a block (type, and data or entries and tail)");
    std::vector<uint8_t> data;
    const auto raw = value.find("data");
    const auto entries = value.find("entries");
    if ((raw != value.end()) == (entries != value.end())) {
      problems.add(path, "needs either data or entries");
    } else if (raw != value.end()) {
      if (value.contains("tail")) problems.add(path + ".tail", "goes only with entries");
      const std::optional<std::string> bytes =
          raw->is_string() ? bytes_of_hex(raw->get_ref<const std::string&>()) : std::nullopt;
      if (bytes)
        data.assign(bytes->begin(), bytes->end());
      else
        problems.add(path + ".data", "is not hex");
    } else if (kind == nullptr) {
      if (type) problems.add(path + ".entries", "block type " + std::to_string(*type) + " has no entries; give data");
    } else if (!entries->is_array()) {
      problems.add(path + ".entries", "is not a list");
    } else {
      const size_t entry_size = kind->entry->size != 0 ? kind->entry->size : group_default_size_;
      if (entry_size < GROUP_DEFAULT_MIN_SIZE && kind->entry->size == 0) {
        problems.add(path + ".entries", "group-defaults entries need a header.group_default_size of at least " +
                                            std::to_string(GROUP_DEFAULT_MIN_SIZE) + "; give data");
      } else {
        data.assign(entries->size() * entry_size, 0);
        for (size_t i = 0; i < entries->size(); ++i)
          decode_record(*kind->entry, (*entries)[i], entry_size, at_index(path + ".entries", i), decoder_,
                        data.data() + i * entry_size);
      }
      if (const auto tail = value.find("tail"); tail != value.end()) {
        const std::optional<std::string> bytes =
            tail->is_string() ? bytes_of_hex(tail->get_ref<const std::string&>()) : std::nullopt;
        if (bytes)
          data.insert(data.end(), bytes->begin(), bytes->end());
        else
          problems.add(path + ".tail", "is not hex");
      }
    }
    if (!type) return;
    if (data.size() > 0xFFFFFFFFu - BLOCK_HEAD_SIZE || extension.size() + BLOCK_HEAD_SIZE + data.size() > 0xFFFFFFFFu) {
      problems.add(path, "makes the extension area larger than 4 GiB");
      return;
    }
    if (*type == BLOCK_AKA) aka_bytes_ = data.size();
    uint8_t head[BLOCK_HEAD_SIZE];
    put_u16(head, *type);
    put_u32(head + 2, static_cast<uint32_t>(data.size()));
    extension.insert(extension.end(), head, head + BLOCK_HEAD_SIZE);
    extension.insert(extension.end(), data.begin(), data.end());
  }

 public:
  // The nodes are all read: their addresses are indexed for the blocks'
  // references, and each is checked to be one node's only.
  void finish_nodes() {
    if (decoder_.node_index_ready) return;
    decoder_.node_index_ready = true;
    auto& index = decoder_.node_index;
    std::sort(index.begin(), index.end(), [](const auto& a, const auto& b) {
      if (!(a.first == b.first)) return address_less(a.first, b.first);
      return a.second < b.second;
    });
    for (size_t i = 1; i < index.size(); ++i) {
      if (!(index[i].first == index[i - 1].first)) continue;
      std::string address;
      append_address(address, index[i].first);
      decoder_.problems.add(at_index("nodes", index[i].second) + ".address",
                            address + " is also the address of " + at_index("nodes", index[i - 1].second));
    }
  }

  // The areas are all read: each name is one area's only (as FastEcho
  // compares them, ignoring the case of ASCII letters).
  void finish_areas() {
    std::sort(area_names_.begin(), area_names_.end());
    for (size_t i = 1; i < area_names_.size(); ++i)
      if (area_names_[i].first == area_names_[i - 1].first)
        decoder_.problems.add(at_index("areas", area_names_[i].second) + ".name",
                              "is also the name of " + at_index("areas", area_names_[i - 1].second));
    area_names_.clear();
  }

  size_t aka_bytes() const { return aka_bytes_; }

 private:
  TablesOut& tables_;
  Decoder& decoder_;
  ValueBuilder builder_;
  int depth_ = 0;
  Section section_ = Section::none;
  Section last_ = Section::none;
  size_t node_size_ = NODE_FIXED_SIZE;
  size_t group_default_size_ = 0;
  size_t block_count_ = 0;
  size_t aka_bytes_ = 0;
  std::vector<uint8_t> record_;
  std::vector<std::pair<std::string, uint32_t>> area_names_;
  std::string syntax_error_;
};

// What the document as a whole must give: each section, the revision this
// tool reads, the sizes it works with, counts within the header's maxima,
// and the AKA block FastEcho cannot do without.
void check_whole(DocumentReader& reader, Problems& problems) {
  for (const SectionName& entry : SECTIONS)
    if (entry.section != Section::digest && !reader.seen[static_cast<int>(entry.section)])
      problems.add(entry.name, "is missing");
  if (reader.format && *reader.format != DOCUMENT_FORMAT)
    problems.add("format", std::to_string(*reader.format) + " is not " + std::to_string(DOCUMENT_FORMAT) +
                               ", the format this tool reads");
  if (reader.header.size() != HEADER_SIZE) return;
  const uint8_t* header = reader.header.data();
  if (get_u16(header + HDR_REVISION) != CONFIG_REVISION)
    problems.add("header.revision", std::to_string(get_u16(header + HDR_REVISION)) + " is not " +
                                        std::to_string(CONFIG_REVISION) + ", the revision FastEcho 1.46 reads");
  if (get_u16(header + HDR_AREA_RECORD_SIZE) != AREA_RECORD_SIZE)
    problems.add("header.area_record_size",
                 std::to_string(get_u16(header + HDR_AREA_RECORD_SIZE)) + " is not " + std::to_string(AREA_RECORD_SIZE));
  const unsigned max_nodes = get_u16(header + HDR_MAX_NODE_COUNT);
  const unsigned max_areas = get_u16(header + HDR_MAX_AREAS);
  if (reader.node_count > max_nodes)
    problems.add("nodes", std::to_string(reader.node_count) + " nodes are more than header.max_node_count " +
                              std::to_string(max_nodes));
  if (reader.area_count > max_areas)
    problems.add("areas", std::to_string(reader.area_count) + " areas are more than header.max_areas " +
                              std::to_string(max_areas));
  if (reader.seen[static_cast<int>(Section::blocks)] && reader.aka_bytes() < ADDRESS_BYTES)
    problems.add("blocks", "hold no AKA block with an address, which FastEcho needs");
}

}  // namespace

void set_force_load(bool on) { forced = on; }
bool force_load() { return forced; }

int read_document(int fd, const std::string& name, LoadedDocument& out) {
  if (utf8_round_trip_ready() != 0) return EXIT_REFUSED;
  const int tables_fd = platform::create_scratch_file();
  if (tables_fd < 0) {
    err_sys(platform::last_error(), "Can't make a scratch file for the configuration");
    return EXIT_REFUSED;
  }
  FileChunks input(fd);
  TablesOut tables(tables_fd);
  Decoder decoder;
  DocumentReader reader(tables, decoder);
  const bool parsed = Json::sax_parse(ChunkIterator(input), ChunkIterator(), &reader);
  if (input.error() != 0) {
    err_sys(input.error(), "Can't read %s", name.c_str());
    platform::close_file(tables_fd);
    return EXIT_REFUSED;
  }
  if (!parsed) {
    err_line("%s is not a JSON document: %s", name.c_str(), reader.syntax_error().c_str());
    platform::close_file(tables_fd);
    return EXIT_REFUSED;
  }
  reader.finish_nodes();
  reader.finish_areas();
  check_whole(reader, decoder.problems);
  if (decoder.problems.count() > 0) {
    if (decoder.problems.unshown() > 0) err_line("... and %zu more", decoder.problems.unshown());
    err_cli("%s: %zu problem%s; nothing was written", name.c_str(), decoder.problems.count(),
            decoder.problems.count() == 1 ? "" : "s");
    platform::close_file(tables_fd);
    return EXIT_REFUSED;
  }
  if (!tables.finish()) {
    err_sys(tables.error(), "Can't write the scratch file of the configuration");
    platform::close_file(tables_fd);
    return EXIT_REFUSED;
  }

  uint8_t* header = reader.header.data();
  put_u16(header + HDR_NODE_COUNT, static_cast<uint16_t>(reader.node_count));
  put_u16(header + HDR_AREA_COUNT, static_cast<uint16_t>(reader.area_count));
  put_u32(header + HDR_EXTENSION_SIZE, static_cast<uint32_t>(reader.extension.size()));
  out.front = std::move(reader.header);
  out.front.insert(out.front.end(), reader.extension.begin(), reader.extension.end());
  out.tables_fd = tables_fd;
  out.tables_length = tables.length();
  out.source_digest = reader.digest;
  out.node_count = reader.node_count;
  out.area_count = reader.area_count;

  // The digest of the configuration described, to tell a document that
  // changes nothing.
  Digest digest;
  digest.add(out.front.data(), out.front.size());
  std::vector<uint8_t> buffer(PIECE);
  for (uint64_t at = 0; at < out.tables_length;) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(buffer.size(), out.tables_length - at));
    if (platform::read_at(tables_fd, at, buffer.data(), piece) != static_cast<int64_t>(piece)) {
      err_sys(platform::last_error(), "Can't read the scratch file of the configuration");
      platform::close_file(tables_fd);
      out.tables_fd = -1;
      return EXIT_REFUSED;
    }
    digest.add(buffer.data(), piece);
    at += piece;
  }
  out.digest = digest.text();
  return 0;
}
