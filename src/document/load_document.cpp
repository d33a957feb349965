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

#include "base/ascii.h"
#include "base/bytes.h"
#include "base/digest.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "document/decode_record.h"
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
