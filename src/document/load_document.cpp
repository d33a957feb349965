// Reads the configuration's JSON document, checks it whole, and lays out the
// configuration it describes.
//
// The document is read as it comes (json_reader's events), one record at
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
#include "document/decode_direct.h"
#include "document/decode_record.h"
#include "document/document_text.h"
#include "document/json_reader.h"
#include "document/record_fields.h"
#include "platform/platform.h"
#include "store/area_layout.h"
#include "store/layout.h"
#include "text/code_page.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

bool forced = false;

// --- reading the file ---------------------------------------------------------

// Reads and writes go in pieces of this size: large enough that the calls
// cost nothing beside the parse, small enough for tarvik-small's bound.
constexpr size_t PIECE = size_t{256} << 10;

// The document's bytes from an open file, a piece at a time; a failed read
// ends the document, and is named before anything else.
class FileChunks {
 public:
  explicit FileChunks(int fd) : fd_(fd) {}
  int error() const { return error_; }
  int64_t read(char* buffer, size_t size) {
    if (done_) return 0;
    const int64_t got = platform::read_fully(fd_, buffer, size);
    if (got < 0) error_ = platform::last_error();
    if (got <= 0) done_ = true;
    return got;
  }

 private:
  int fd_;
  bool done_ = false;
  int error_ = 0;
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

// --- the areas' names ----------------------------------------------------------

// The areas' names as FastEcho compares them (ASCII letters in upper case), to
// find any that two areas share: in a hash table as they come, and only the
// areas whose name came before are sorted at the end, by name and then
// position, the order in which they are named.
class AreaNames {
 public:
  void add(std::string_view name, uint32_t area) {
    const uint32_t begin = static_cast<uint32_t>(bytes_.size());
    for (const char c : name) bytes_ += ascii_upper(c);
    starts_.push_back(begin);
    ends_.push_back(static_cast<uint32_t>(bytes_.size()));
    if (2 * starts_.size() > slots_.size()) grow();
    place(area);
  }

  // Each area whose name an earlier area has, with that area: "areas[9].name:
  // is also the name of areas[2]".
  void name_shared(Problems& problems) const {
    std::vector<uint32_t> areas = shared_;
    std::sort(areas.begin(), areas.end(), [this](uint32_t a, uint32_t b) {
      const std::string_view x = name(a), y = name(b);
      return x != y ? x < y : a < b;
    });
    areas.erase(std::unique(areas.begin(), areas.end()), areas.end());
    for (size_t i = 1; i < areas.size(); ++i)
      if (name(areas[i]) == name(areas[i - 1]))
        problems.add(at_index("areas", areas[i]) + ".name", "is also the name of " + at_index("areas", areas[i - 1]));
  }

 private:
  static constexpr uint32_t EMPTY = 0xFFFFFFFFu;

  std::string_view name(uint32_t area) const {
    return std::string_view(bytes_).substr(starts_[area], ends_[area] - starts_[area]);
  }
  void grow() {
    size_t capacity = 64;  // a power of two, for the mask
    while (capacity < 4 * starts_.size()) capacity *= 2;
    slots_.assign(capacity, EMPTY);
    shared_.clear();
    for (uint32_t area = 0; area < starts_.size() - 1; ++area) place(area);
  }
  void place(uint32_t area) {
    const std::string_view key = name(area);
    const size_t mask = slots_.size() - 1;
    for (size_t slot = std::hash<std::string_view>()(key) & mask;; slot = (slot + 1) & mask) {
      if (slots_[slot] == EMPTY) {
        slots_[slot] = area;
        return;
      }
      if (name(slots_[slot]) == key) {
        // The table keeps the first area of the name; each later one is noted with it.
        shared_.push_back(slots_[slot]);
        shared_.push_back(area);
        return;
      }
    }
  }

  std::string bytes_;
  std::vector<uint32_t> starts_, ends_;
  std::vector<uint32_t> slots_;   // areas by the hash of their name
  std::vector<uint32_t> shared_;  // the areas of names that come twice or more
};

// --- the document ---------------------------------------------------------------

// The sections of the document, in the order the dump writes them and the
// load reads them; but the digest (which the dump can only write once it has
// read the whole file) may stand anywhere.
enum class Section { none, format, header, nodes, areas, blocks, digest, done };

struct SectionName {
  Section section;
  const char* name;
};
constexpr SectionName SECTIONS[] = {
    {Section::format, "format"}, {Section::header, "header"}, {Section::nodes, "nodes"},
    {Section::areas, "areas"},   {Section::blocks, "blocks"}, {Section::digest, "digest"},
};

class DocumentReader : public JsonEvents {
 public:
  DocumentReader(JsonReader& json, TablesOut& tables, Decoder& decoder)
      : json_(json), tables_(tables), decoder_(decoder) {}

  // The reader's events: a node's or area's go straight to its decoding.
  void null() override {
    if (direct_active_) return direct_.other_scalar();
    scalar(ValueType::null, 0, 0, 0);
  }
  void boolean(bool value) override {
    if (direct_active_) return direct_.other_scalar();
    scalar(ValueType::boolean, value ? 1 : 0, 0, 0);
  }
  void integer(long long value) override {
    if (direct_active_) return direct_.negative_number(value);
    scalar(ValueType::integer, value, 0, 0);
  }
  void unsigned_integer(unsigned long long value) override {
    if (direct_active_) return direct_.unsigned_number(value);
    scalar(ValueType::unsigned_integer, 0, value, 0);
  }
  void floating(double value) override {
    if (direct_active_) return direct_.other_scalar();
    scalar(ValueType::floating, 0, 0, value);
  }
  void string(std::string_view value) override {
    if (direct_active_) return direct_.string(value);
    if (builder_active_) {
      builder_.string(value);
      after_value();
    } else {
      scalar(ValueType::string, 0, 0, 0, value);
    }
  }
  void start_object() override { open(ValueType::object); }
  void end_object() override { close(); }
  void start_array() override { open(ValueType::array); }
  void end_array() override { close(); }
  void key(std::string_view key) override {
    if (direct_active_) return direct_.key(key);
    if (builder_active_) {
      builder_.key(key);
      return;
    }
    if (depth_ == 1) top_key(std::string(key));
  }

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
    if (section_ == Section::digest) return;
    if (section_ < last_) {
      decoder_.problems.add(key, "comes after a later section: the sections go format, header, nodes, areas, "
                                 "blocks, as the dump writes them");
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

  // A scalar, as a record's or its section's whole value.
  void scalar(ValueType type, long long integer, unsigned long long unsigned_integer, double floating,
              std::string_view text = {}) {
    if (builder_active_) {
      builder_.scalar(type, integer, unsigned_integer, floating);
      after_value();
      return;
    }
    if (depth_ == 1) {
      Json value;
      switch (type) {
        case ValueType::boolean: value = integer != 0; break;
        case ValueType::integer: value = integer; break;
        case ValueType::unsigned_integer: value = unsigned_integer; break;
        case ValueType::floating: value = floating; break;
        case ValueType::string: value = std::string(text); break;
        default: break;
      }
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
      return;
    }
    if (depth_ == 2 && in_list()) {
      start_record();
      if (type == ValueType::string)
        builder_.string(text);
      else
        builder_.scalar(type, integer, unsigned_integer, floating);
      after_value();
    }
  }

  void start_record() {
    builder_.start();
    builder_active_ = true;
  }

  void open(ValueType type) {
    const bool object = type == ValueType::object;
    if (direct_active_) return direct_.open(object);
    ++depth_;
    if (builder_active_) {
      builder_.open(type);
      return;
    }
    if (depth_ == 2 && section_ == Section::header && object) {
      start_record();
      builder_.open(type);
      return;
    }
    if (depth_ == 2 && section_ != Section::none && !in_list() && section_ != Section::header) {
      const bool value = section_ == Section::format || section_ == Section::digest;
      decoder_.problems.add(name_of(section_), value ? "is not a value" : "is not an object");
      section_ = Section::none;
    } else if (depth_ == 2 && (section_ == Section::header) != object) {
      decoder_.problems.add(name_of(section_), section_ == Section::header ? "is not an object" : "is not a list");
      section_ = Section::none;
    } else if (depth_ == 3 && object && section_ == Section::nodes) {
      start_direct(NODE_RECORD, node_size_);
    } else if (depth_ == 3 && object && section_ == Section::areas) {
      start_direct(AREA_RECORD, AREA_RECORD_SIZE);
    } else if (depth_ == 3 && in_list()) {
      start_record();
      builder_.open(type);
    }
  }

  void start_direct(const RecordKind& kind, size_t size) {
    record_.assign(size, 0);
    direct_.start(kind, size, record_.data());
    json_.start_capture();
    direct_active_ = true;
  }

  // A node or area decoded straight from the events is kept; one that strayed
  // from the dump's form is read again into the tree and decoded there.
  void finish_direct() {
    direct_active_ = false;
    --depth_;
    const std::string_view text = json_.captured();
    if (direct_.decoded()) {
      if (section_ == Section::nodes)
        keep_node();
      else
        keep_area();
      return;
    }
    // The text was read whole once: it reads again without an error.
    TreeEvents events(builder_);
    std::string error;
    bool given = false;
    read_json(
        [&](char* buffer, size_t size) -> int64_t {
          if (given) return 0;
          given = true;
          const size_t count = std::min(size, text.size());
          std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(count), buffer);
          return static_cast<int64_t>(count);
        },
        std::max<size_t>(text.size(), 1), events, error);
    take_tree();
  }

  void close() {
    if (direct_active_) {
      if (direct_.close()) finish_direct();
      return;
    }
    --depth_;
    if (builder_active_) {
      builder_.close();
      after_value();
    }
  }

  // A record is complete: decode it where its section says.
  void after_value() {
    if (!builder_.complete()) return;
    builder_active_ = false;
    take_tree();
  }

  void take_tree() {
    const Value value = builder_.root();
    if (!builder_.keys_twice().empty()) {
      std::string record = name_of(section_);
      if (section_ == Section::nodes) record = at_index(record, node_count);
      if (section_ == Section::areas) record = at_index(record, area_count);
      if (section_ == Section::blocks) record = at_index(record, block_count_);
      for (const uint32_t at : builder_.keys_twice())
        decoder_.problems.add(record, "holds the key \"" + std::string(Value(value.tree(), at).key()) + "\" twice");
    }
    switch (section_) {
      case Section::header: take_header(value); break;
      case Section::nodes: take_node(value); break;
      case Section::areas: take_area(value); break;
      case Section::blocks: take_block(value); break;
      default: break;
    }
  }

  bool in_list() const {
    return section_ == Section::nodes || section_ == Section::areas || section_ == Section::blocks;
  }
  static const char* name_of(Section section) {
    for (const SectionName& entry : SECTIONS)
      if (entry.section == section) return entry.name;
    return "";
  }

  void take_header(const Value& value) {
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

  void take_node(const Value& value) {
    record_.assign(node_size_, 0);
    decode_record(NODE_RECORD, value, node_size_, Place(NODES, node_count), decoder_, record_.data());
    keep_node();
  }
  void keep_node() {
    decoder_.node_index.emplace_back(read_address(record_.data()), static_cast<uint32_t>(node_count));
    tables_.put(record_.data(), record_.size());
    ++node_count;
  }

  void take_area(const Value& value) {
    record_.assign(AREA_RECORD_SIZE, 0);
    decode_record(AREA_RECORD, value, AREA_RECORD_SIZE, Place(AREAS, area_count), decoder_, record_.data());
    keep_area();
  }
  void keep_area() {
    area_names_.add(field_text(record_.data() + AREA_NAME, AREA_NAME_WIDTH), static_cast<uint32_t>(area_count));
    tables_.put(record_.data(), record_.size());
    ++area_count;
  }

  void take_block(const Value& value) {
    finish_nodes();
    const std::string path = at_index("blocks", block_count_++);
    Problems& problems = decoder_.problems;
    if (!value.is_object()) {
      problems.add(path, "is not an object");
      return;
    }
    std::optional<Value> type_value, raw, entries, tail;
    for (const Value member : value) {
      const std::string_view key = member.key();
      if (key == "type") type_value = member;
      else if (key == "data") raw = member;
      else if (key == "entries") entries = member;
      else if (key == "tail") tail = member;
    }
    if (!type_value) {
      problems.add(path + ".type", "is missing");
      return;
    }
    std::optional<uint16_t> type;
    const BlockKind* kind = nullptr;
    if (type_value->is_string()) {
      for (const BlockKind& known : block_kinds())
        if (type_value->text() == known.name) kind = &known;
      if (kind != nullptr) type = kind->type;
      else problems.add(path + ".type", quoted(*type_value) + " is no block name (or give the type's number)");
    } else if (const auto number = number_in(*type_value, path + ".type", 0, 65535, problems)) {
      type = static_cast<uint16_t>(*number);
      kind = block_kind_of(*type);
    }
    // Any other key is named, in the order of the keys.
    if (value.size() != static_cast<size_t>(1 + (raw ? 1 : 0) + (entries ? 1 : 0) + (tail ? 1 : 0)))
      for (const Value& member : value.sorted_members()) {
        const std::string key(member.key());
        if (key != "type" && key != "data" && key != "entries" && key != "tail")
          problems.add(path + "." + key, "is no key of a block (type, and data or entries and tail)");
      }
    std::vector<uint8_t> data;
    if (raw.has_value() == entries.has_value()) {
      problems.add(path, "needs either data or entries");
    } else if (raw) {
      if (tail) problems.add(path + ".tail", "goes only with entries");
      const std::optional<std::string> bytes =
          raw->is_string() ? bytes_of_hex(raw->text()) : std::nullopt;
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
        const std::string entries_path = path + ".entries";
        size_t i = 0;
        for (const Value entry : *entries) {
          decode_record(*kind->entry, entry, entry_size, at_index(entries_path, i), decoder_,
                        data.data() + i * entry_size);
          ++i;
        }
      }
      if (tail) {
        const std::optional<std::string> bytes =
            tail->is_string() ? bytes_of_hex(tail->text()) : std::nullopt;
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
  void finish_areas() { area_names_.name_shared(decoder_.problems); }

  size_t aka_bytes() const { return aka_bytes_; }

 private:
  static inline const Place NODES{"nodes"};
  static inline const Place AREAS{"areas"};

  JsonReader& json_;
  TablesOut& tables_;
  Decoder& decoder_;
  ValueTree builder_;
  bool builder_active_ = false;
  DirectRecord direct_;
  bool direct_active_ = false;
  int depth_ = 0;
  Section section_ = Section::none;
  Section last_ = Section::none;
  size_t node_size_ = NODE_FIXED_SIZE;
  size_t group_default_size_ = 0;
  size_t block_count_ = 0;
  size_t aka_bytes_ = 0;
  std::vector<uint8_t> record_;
  AreaNames area_names_;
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
  JsonReader json([&input](char* buffer, size_t size) { return input.read(buffer, size); }, PIECE);
  DocumentReader reader(json, tables, decoder);
  std::string syntax_error;
  const bool parsed = json.read(reader, syntax_error);
  if (input.error() != 0) {
    err_sys(input.error(), "Can't read %s", name.c_str());
    platform::close_file(tables_fd);
    return EXIT_REFUSED;
  }
  if (!parsed) {
    err_line("%s is not a JSON document: %s", name.c_str(), syntax_error.c_str());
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
  const int error = digest.add_file(tables_fd, 0, out.tables_length);
  if (error != 0) {
    err_sys(error, "Can't read the scratch file of the configuration");
    platform::close_file(tables_fd);
    out.tables_fd = -1;
    return EXIT_REFUSED;
  }
  out.digest = digest.text();
  return 0;
}
