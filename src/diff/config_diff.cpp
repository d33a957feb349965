// diff's comparison of two configurations, record by record and field by field.
#include "diff/config_diff.h"

#include "addr/address.h"
#include "addr/bitset.h"
#include "addr/groups.h"
#include "base/bytes.h"
#include "store/area_layout.h"
#include "store/layout.h"
#include "store/node_layout.h"
#include "text/code_page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// A record's name in a change: as the text report shows it and in UTF-8.
struct Key {
  std::string text;
  std::string utf8;
};

// The UTF-8 forms are made only for the JSON document, the one place that
// shows them.
std::string json_text(std::string_view file_text) { return json_reports() ? utf8_text(file_text) : std::string(); }

Key plain_key(std::string text) { return Key{text, std::move(text)}; }
Key file_text_key(std::string_view file_text) { return Key{shown_text(file_text), json_text(file_text)}; }

std::string address_text(const uint8_t* bytes) {
  char buffer[ADDRESS_TEXT_SIZE];
  format_address(read_address(bytes), buffer);
  return buffer;
}

// Pairs the records of two lists by their keys, a key that occurs more than
// once by the order of its occurrences. The pairs come in the new list's order,
// each old record without a partner before the new record that followed it in
// the old list, so a removed record stands where it stood. -1: no partner.
// `first` and `end` bound the stretch of both lists (as offsets from their
// starts and ends) that is to be paired.
template <class Key>
void match_stretch(const std::vector<Key>& old_keys, const std::vector<Key>& new_keys, size_t first,
                   size_t old_end, size_t new_end, std::vector<std::pair<long, long>>& pairs) {
  std::unordered_map<std::string_view, std::vector<size_t>> old_places;
  old_places.reserve(old_end - first);
  for (size_t i = old_end; i-- > first;) old_places[old_keys[i]].push_back(i);
  std::vector<long> partner_of_old(old_end, -1);
  std::vector<long> partner_of_new(new_end, -1);
  for (size_t j = first; j < new_end; ++j) {
    const auto found = old_places.find(new_keys[j]);
    if (found == old_places.end() || found->second.empty()) continue;
    const size_t i = found->second.back();
    found->second.pop_back();
    partner_of_old[i] = static_cast<long>(j);
    partner_of_new[j] = static_cast<long>(i);
  }
  size_t next_old = first;
  const auto removed_up_to = [&](size_t end) {
    for (; next_old < end; ++next_old)
      if (partner_of_old[next_old] < 0) pairs.emplace_back(static_cast<long>(next_old), -1);
  };
  for (size_t j = first; j < new_end; ++j) {
    const long i = partner_of_new[j];
    if (i >= 0 && static_cast<size_t>(i) >= next_old) {
      removed_up_to(static_cast<size_t>(i));
      next_old = static_cast<size_t>(i) + 1;
    }
    pairs.emplace_back(i, static_cast<long>(j));
  }
  removed_up_to(old_end);
}

// An edit changes few records: the lists agree at their start and at their
// end, which pair by place, and only the stretch between them is looked up
// (looking up every area and node took a third of diff's 10 ms on the
// benchmark's large file, bench "diff after rmnode").
template <class Key>
std::vector<std::pair<long, long>> match(const std::vector<Key>& old_keys, const std::vector<Key>& new_keys) {
  const size_t shorter = std::min(old_keys.size(), new_keys.size());
  size_t head = 0;
  while (head < shorter && old_keys[head] == new_keys[head]) ++head;
  size_t tail = 0;
  while (tail < shorter - head && old_keys[old_keys.size() - 1 - tail] == new_keys[new_keys.size() - 1 - tail]) ++tail;
  std::vector<std::pair<long, long>> pairs;
  pairs.reserve(std::max(old_keys.size(), new_keys.size()) + 1);
  for (size_t k = 0; k < head; ++k) pairs.emplace_back(static_cast<long>(k), static_cast<long>(k));
  match_stretch(old_keys, new_keys, head, old_keys.size() - tail, new_keys.size() - tail, pairs);
  for (size_t k = tail; k-- > 0;)
    pairs.emplace_back(static_cast<long>(old_keys.size() - 1 - k), static_cast<long>(new_keys.size() - 1 - k));
  return pairs;
}

// A value of a field on both sides, as the line shows it and as JSON.
struct Shown {
  std::string text;
  JsonObject json;
};

Shown number_value(int64_t value) { return Shown{std::to_string(value), value}; }
Shown word_value(std::string word) { return Shown{word, word}; }
Shown yes_no(bool value) { return Shown{value ? "yes" : "no", value}; }
Shown text_value(std::string_view file_text) {
  return Shown{"\"" + shown_text(file_text) + "\"", json_text(file_text)};
}

// Where the changes go: counted, and handed on as lines and JSON objects.
class Changes {
 public:
  explicit Changes(const std::function<void(const DiffChange&)>& emit) : emit_(emit) {}
  size_t count() const { return count_; }

  void added(const char* record, const Key& key) { whole('+', record, key); }
  void removed(const char* record, const Key& key) { whole('-', record, key); }

  // A field with a value on each side: "level 10 -> 20".
  void value(const char* record, const Key& key, const char* field, const Shown& before, const Shown& after) {
    JsonObject json = head(record, key);
    json["field"] = field;
    json["old"] = before.json;
    json["new"] = after.json;
    send(record, key, std::string(field) + " " + before.text + " -> " + after.text, std::move(json));
  }
  // A field whose values are not shown: "pwd changed", "other bytes changed".
  void changed(const char* record, const Key& key, const char* field) {
    JsonObject json = head(record, key);
    json["field"] = field;
    send(record, key, std::string(field) + " changed", std::move(json));
  }
  // Members gained and lost: "+RU.LINUX -SU.GENERAL", after the field's name
  // where it has one ("flags +P").
  void members(const char* record, const Key& key, const char* field, const std::vector<Key>& gained,
               const std::vector<Key>& lost) {
    if (gained.empty() && lost.empty()) return;
    JsonObject json = head(record, key);
    json["field"] = field;
    JsonObject gained_json = JsonObject::array(), lost_json = JsonObject::array();
    std::string text = field[0] == '\0' ? "" : std::string(field) + " ";
    for (const Key& k : gained) {
      text += "+" + k.text + " ";
      gained_json.push_back(k.utf8);
    }
    for (const Key& k : lost) {
      text += "-" + k.text + " ";
      lost_json.push_back(k.utf8);
    }
    text.pop_back();
    json["added"] = std::move(gained_json);
    json["removed"] = std::move(lost_json);
    send(record, key, text, std::move(json));
  }
  // Header bytes that no field names: "bytes 100-103 changed".
  void header_bytes(size_t first, size_t last) {
    JsonObject json = head("header", Key{});
    json["field"] = "bytes";
    json["first"] = first;
    json["last"] = last;
    const std::string text = first == last ? "byte " + std::to_string(first) + " changed"
                                           : "bytes " + std::to_string(first) + "-" + std::to_string(last) + " changed";
    send("header", Key{}, text, std::move(json));
  }

 private:
  static JsonObject head(const char* record, const Key& key, char op = '~') {
    JsonObject json;
    json["change"] = std::string(1, op);
    json["record"] = record;
    if (!key.text.empty()) json["key"] = key.utf8;
    return json;
  }
  static std::string subject(const char* record, const Key& key) {
    return key.text.empty() ? std::string(record) : std::string(record) + " " + key.text;
  }
  void whole(char op, const char* record, const Key& key) {
    ++count_;
    emit_(DiffChange{std::string(1, op) + " " + subject(record, key), head(record, key, op)});
  }
  void send(const char* record, const Key& key, const std::string& what, JsonObject json) {
    ++count_;
    emit_(DiffChange{"~ " + subject(record, key) + ": " + what, std::move(json)});
  }

  const std::function<void(const DiffChange&)>& emit_;
  size_t count_ = 0;
};

// Bits of a record that the fields compared by meaning cover; a difference
// anywhere else is "other bytes changed". A text field counts as covered only
// where its texts differ: bytes behind an equal text's NUL are other bytes.
struct Coverage {
  std::vector<uint8_t> mask;
  explicit Coverage(size_t size) : mask(size, 0) {}
  void cover(size_t offset, size_t width, uint8_t bits = 0xFF) {
    for (size_t i = offset; i < offset + width && i < mask.size(); ++i) mask[i] |= bits;
  }
  bool other_bytes_differ(const uint8_t* a, const uint8_t* b) const {
    for (size_t i = 0; i < mask.size(); ++i)
      if (((a[i] ^ b[i]) & ~mask[i]) != 0) return true;
    return false;
  }
};

bool text_differs(const uint8_t* a, const uint8_t* b, size_t offset, size_t width) {
  return field_text(a + offset, width) != field_text(b + offset, width);
}

void compare_text(Changes& changes, const char* record, const Key& key, const char* field, const uint8_t* a,
                  const uint8_t* b, size_t offset, size_t width, Coverage& coverage) {
  if (!text_differs(a, b, offset, width)) return;
  coverage.cover(offset, width);
  changes.value(record, key, field, text_value(field_text(a + offset, width)), text_value(field_text(b + offset, width)));
}

std::string groups_text(const uint8_t* set) {
  std::string letters;
  GroupSet groups;
  std::memcpy(groups.bytes, set, sizeof groups.bytes);
  for (int g = 0; g < GROUP_COUNT; ++g)
    if (group_in(groups, g)) letters += group_letter(g);
  return letters.empty() ? "none" : letters;
}

std::string group_text(unsigned index) {
  return index < GROUP_COUNT ? std::string(1, group_letter(static_cast<int>(index))) : "#" + std::to_string(index);
}

// --- areas ------------------------------------------------------------------

Shown board_value(unsigned board) { return board == NO_BOARD ? word_value("none") : number_value(board); }

// charea's letters: each shows its bit as the letter would set it, so "R"
// stands for the remote bit cleared.
struct FlagLetter {
  char letter;
  size_t offset;
  uint8_t bit;
  bool letter_clears;
};
constexpr FlagLetter FLAG_LETTERS[] = {
    {'M', AREA_FLAGS, AREA_MANDATORY, false}, {'S', AREA_FLAGS, AREA_KEEP_SEEN, false},
    {'T', AREA_FLAGS, AREA_TINY_SEEN, false}, {'C', AREA_FLAGS, AREA_CPD, false},
    {'R', AREA_FLAGS2, AREA_REMOTE, true},    {'H', AREA_FLAGS2, AREA_HIDDEN, false},
    {'P', AREA_FLAGS, AREA_PASSIVE, false},
};

// The fields of two area records with the same name, or of two group
// defaults' area templates.
void compare_area_fields(Changes& changes, const char* record, const Key& key, const uint8_t* a, const uint8_t* b) {
  if (std::memcmp(a, b, AREA_RECORD_SIZE) == 0) return;
  Coverage coverage(AREA_RECORD_SIZE);
  // Equal for areas, which are matched by it; a template's may differ.
  compare_text(changes, record, key, "name", a, b, AREA_NAME, AREA_NAME_WIDTH, coverage);
  const auto u16_field = [&](const char* field, size_t offset, Shown (*show)(unsigned)) {
    coverage.cover(offset, 2);
    if (get_u16(a + offset) != get_u16(b + offset)) changes.value(record, key, field, show(get_u16(a + offset)), show(get_u16(b + offset)));
  };
  const auto i16_field = [&](const char* field, size_t offset) {
    coverage.cover(offset, 2);
    if (get_i16(a + offset) != get_i16(b + offset))
      changes.value(record, key, field, number_value(get_i16(a + offset)), number_value(get_i16(b + offset)));
  };
  const auto plain = [](unsigned v) { return number_value(v); };
  u16_field("number", AREA_NUMBER, plain);
  u16_field("board", AREA_BOARD, board_value);
  u16_field("read level", AREA_READ_SECURITY, plain);
  u16_field("write level", AREA_WRITE_SECURITY, plain);
  coverage.cover(AREA_AKA_INDEX, 1);
  if (a[AREA_AKA_INDEX] != b[AREA_AKA_INDEX])
    changes.value(record, key, "aka index", number_value(a[AREA_AKA_INDEX]), number_value(b[AREA_AKA_INDEX]));
  coverage.cover(AREA_GROUP, 1);
  if (a[AREA_GROUP] != b[AREA_GROUP])
    changes.value(record, key, "group", word_value(group_text(a[AREA_GROUP])), word_value(group_text(b[AREA_GROUP])));
  coverage.cover(AREA_KIND, 1);
  if (area_type(a[AREA_KIND]) != area_type(b[AREA_KIND]))
    changes.value(record, key, "type", word_value(area_type_word(area_type(a[AREA_KIND]))),
                  word_value(area_type_word(area_type(b[AREA_KIND]))));
  if (area_storage(a[AREA_KIND]) != area_storage(b[AREA_KIND]))
    changes.value(record, key, "storage", word_value(area_storage_word(area_storage(a[AREA_KIND]))),
                  word_value(area_storage_word(area_storage(b[AREA_KIND]))));
  std::vector<Key> set, cleared;
  for (const FlagLetter& flag : FLAG_LETTERS) {
    coverage.cover(flag.offset, 1, flag.bit);
    const bool was = (a[flag.offset] & flag.bit) != 0, is = (b[flag.offset] & flag.bit) != 0;
    if (was == is) continue;
    (is != flag.letter_clears ? set : cleared).push_back(plain_key(std::string(1, flag.letter)));
  }
  changes.members(record, key, "flags", set, cleared);
  coverage.cover(AREA_FLAGS, 1, AREA_AUTO_ADD);
  if ((a[AREA_FLAGS] & AREA_AUTO_ADD) != (b[AREA_FLAGS] & AREA_AUTO_ADD))
    changes.value(record, key, "autoadd", yes_no(a[AREA_FLAGS] & AREA_AUTO_ADD), yes_no(b[AREA_FLAGS] & AREA_AUTO_ADD));
  i16_field("days", AREA_DAYS);
  i16_field("messages", AREA_MESSAGES);
  i16_field("recv days", AREA_RECV_DAYS);
  compare_text(changes, record, key, "path", a, b, AREA_PATH, AREA_PATH_WIDTH, coverage);
  compare_text(changes, record, key, "description", a, b, AREA_DESCRIPTION, AREA_DESCRIPTION_WIDTH, coverage);
  if (coverage.other_bytes_differ(a, b)) changes.changed(record, key, "other bytes");
}

// Views into the files, which outlive the comparison.
std::vector<std::string_view> area_keys(const ConfigFile& file) {
  std::vector<std::string_view> keys;
  keys.reserve(file.area_count);
  for (size_t i = 0; i < file.area_count; ++i) keys.emplace_back(field_text(file.area(i) + AREA_NAME, AREA_NAME_WIDTH));
  return keys;
}

// --- nodes ------------------------------------------------------------------

std::vector<std::string_view> node_keys(const ConfigFile& file) {
  std::vector<std::string_view> keys;
  keys.reserve(file.node_count);
  for (size_t i = 0; i < file.node_count; ++i)
    keys.emplace_back(reinterpret_cast<const char*>(file.node(i) + NODE_ADDRESS), ADDRESS_BYTES);
  return keys;
}

std::string attr_text(uint8_t attr) {
  std::string text;
  switch (attr & ARC_MODE_MASK) {
    case ARC_NONE: text = "none"; break;
    case ARC_HOLD: text = "hold"; break;
    case ARC_CRASH: text = "crash"; break;
    default: text = "unknown"; break;
  }
  if (attr & ARC_DIRECT) text += "/direct";
  return text;
}

// The packers a node's packer index selects: FastEcho's block, or where a file
// has only the DOS tools' block, that one.
std::span<const uint8_t> node_packers(const ConfigFile& file) {
  return file.packers.empty() ? file.dos_packers : file.packers;
}

Shown packer_value(const ConfigFile& file, unsigned index) {
  if (index == PACKER_NONE) return word_value("PKT");
  const std::span<const uint8_t> packers = node_packers(file);
  if ((index + 1) * PACKER_ENTRY_SIZE > packers.size()) return word_value("#" + std::to_string(index));
  return Shown{shown_text(field_text(packers.data() + index * PACKER_ENTRY_SIZE, PACKER_NAME_WIDTH)),
               json_text(field_text(packers.data() + index * PACKER_ENTRY_SIZE, PACKER_NAME_WIDTH))};
}

// An area of the new file and its partner in the old one, for subscriptions.
struct AreaPair {
  long old_number = -1;  // -1: the area is new
  unsigned new_number = 0;
  std::string_view name;  // as the new file holds it
};

bool subscribed(const ConfigFile& file, const uint8_t* node, long number) {
  if (number < 0) return false;
  const size_t bits = file.node_size - NODE_AREA_BITS;
  const uint32_t i = static_cast<uint32_t>(number);
  return bit_fits(bits, i) && bit_test(node + NODE_AREA_BITS, i);
}

struct Subscriptions {
  std::vector<AreaPair> pairs;
  bool same_numbers = false;  // every area in both files keeps its number
  bool new_areas = false;     // some area of the new file is not in the old one
};

void compare_subscriptions(Changes& changes, const Key& key, const ConfigFile& old_file, const uint8_t* a,
                           const ConfigFile& new_file, const uint8_t* b, const Subscriptions& areas) {
  // The common case: the bits are the same and so is every area's number,
  // which leaves only the areas new in this file to look at.
  const bool same_bits = areas.same_numbers && old_file.node_size == new_file.node_size &&
                         std::memcmp(a + NODE_AREA_BITS, b + NODE_AREA_BITS, old_file.node_size - NODE_AREA_BITS) == 0;
  std::vector<Key> gained, lost;
  for (const AreaPair& area : areas.pairs) {
    if (same_bits && area.old_number >= 0) continue;
    const bool was = subscribed(old_file, a, area.old_number), is = subscribed(new_file, b, static_cast<long>(area.new_number));
    if (was == is) continue;
    (is ? gained : lost).push_back(file_text_key(area.name));
  }
  changes.members("node", key, "", gained, lost);
}

void compare_nodes(Changes& changes, const ConfigFile& old_file, const uint8_t* a, const ConfigFile& new_file,
                   const uint8_t* b, const Key& key, const Subscriptions& areas) {
  Coverage coverage(NODE_FIXED_SIZE);
  coverage.cover(NODE_ADDRESS, ADDRESS_BYTES);
  compare_text(changes, "node", key, "sysop", a, b, NODE_SYSOP_NAME, SYSOP_NAME_WIDTH, coverage);
  if (text_differs(a, b, NODE_PASSWORD, PASSWORD_WIDTH)) {
    coverage.cover(NODE_PASSWORD, PASSWORD_WIDTH);
    changes.changed("node", key, "pwd");
  }
  if (text_differs(a, b, NODE_PKT_PASSWORD, PASSWORD_WIDTH)) {
    coverage.cover(NODE_PKT_PASSWORD, PASSWORD_WIDTH);
    changes.changed("node", key, "pktpwd");
  }
  const auto u16_field = [&](const char* field, size_t offset) {
    coverage.cover(offset, 2);
    if (get_u16(a + offset) != get_u16(b + offset))
      changes.value("node", key, field, number_value(get_u16(a + offset)), number_value(get_u16(b + offset)));
  };
  u16_field("level", NODE_SECURITY_LEVEL);
  u16_field("arcsize", NODE_ARC_SIZE);
  coverage.cover(NODE_ARC_ATTR, 1, ARC_MODE_MASK | ARC_DIRECT);
  if (((a[NODE_ARC_ATTR] ^ b[NODE_ARC_ATTR]) & (ARC_MODE_MASK | ARC_DIRECT)) != 0)
    changes.value("node", key, "attr", word_value(attr_text(a[NODE_ARC_ATTR])), word_value(attr_text(b[NODE_ARC_ATTR])));
  coverage.cover(NODE_GROUPS, sizeof(GroupSet::bytes));
  if (std::memcmp(a + NODE_GROUPS, b + NODE_GROUPS, sizeof(GroupSet::bytes)) != 0)
    changes.value("node", key, "groups", word_value(groups_text(a + NODE_GROUPS)), word_value(groups_text(b + NODE_GROUPS)));
  coverage.cover(NODE_FLAGS, 1, NODE_PASSIVE);
  if ((a[NODE_FLAGS] & NODE_PASSIVE) != (b[NODE_FLAGS] & NODE_PASSIVE))
    changes.value("node", key, "passive", yes_no(a[NODE_FLAGS] & NODE_PASSIVE), yes_no(b[NODE_FLAGS] & NODE_PASSIVE));
  coverage.cover(NODE_AKA_INDEX, 1);
  if (a[NODE_AKA_INDEX] != b[NODE_AKA_INDEX])
    changes.value("node", key, "aka index", number_value(a[NODE_AKA_INDEX]), number_value(b[NODE_AKA_INDEX]));
  coverage.cover(NODE_PACKER, 1, 0x1E);
  const unsigned old_packer = packer_index(a[NODE_PACKER]), new_packer = packer_index(b[NODE_PACKER]);
  const Shown old_name = packer_value(old_file, old_packer), new_name = packer_value(new_file, new_packer);
  if (old_packer != new_packer || old_name.text != new_name.text)
    changes.value("node", key, "packer", old_name, new_name);
  compare_subscriptions(changes, key, old_file, a, new_file, b, areas);
  if (coverage.other_bytes_differ(a, b)) changes.changed("node", key, "other bytes");
}

// --- header and extension blocks --------------------------------------------

struct HeaderField {
  const char* name;  // nullptr: a count or size that the records' own changes show
  size_t offset;
  size_t width;
};
constexpr HeaderField HEADER_FIELDS[] = {
    {"revision", HDR_REVISION, 2},
    {nullptr, HDR_NODE_COUNT, 2},
    {nullptr, HDR_AREA_COUNT, 2},
    {nullptr, HDR_FORWARD_COUNT, 1},
    {nullptr, HDR_GROUP_DEFAULT_COUNT, 1},
    {nullptr, HDR_AKA_COUNT, 1},
    {"area record size", HDR_AREA_RECORD_SIZE, 2},
    {"group default size", HDR_GROUP_DEFAULT_SIZE, 2},
    {"max areas", HDR_MAX_AREAS, 2},
    {"max nodes", HDR_MAX_NODE_COUNT, 2},
    {"node record size", HDR_NODE_RECORD_SIZE, 2},
    {nullptr, HDR_EXTENSION_SIZE, 4},
};

void compare_headers(Changes& changes, const uint8_t* a, const uint8_t* b) {
  if (std::memcmp(a, b, HEADER_SIZE) == 0) return;
  Coverage coverage(HEADER_SIZE);
  const Key none;
  compare_text(changes, "header", none, "semaphore directory", a, b, HDR_SEMAPHORE_DIR,
               HDR_SEMAPHORE_DIR_END - HDR_SEMAPHORE_DIR, coverage);
  for (const HeaderField& field : HEADER_FIELDS) {
    coverage.cover(field.offset, field.width);
    if (field.name == nullptr) continue;
    const uint32_t before = field.width == 1 ? a[field.offset] : field.width == 2 ? get_u16(a + field.offset) : get_u32(a + field.offset);
    const uint32_t after = field.width == 1 ? b[field.offset] : field.width == 2 ? get_u16(b + field.offset) : get_u32(b + field.offset);
    if (before != after) changes.value("header", none, field.name, number_value(before), number_value(after));
  }
  for (size_t i = 0; i < HEADER_SIZE; ++i) {
    if (((a[i] ^ b[i]) & ~coverage.mask[i]) == 0) continue;
    size_t last = i;
    while (last + 1 < HEADER_SIZE && ((a[last + 1] ^ b[last + 1]) & ~coverage.mask[last + 1]) != 0) ++last;
    changes.header_bytes(i, last);
    i = last;
  }
}

// Entries of a fixed size in a block, matched by a key of their own; an entry
// whose place matters (an AKA's, a packer's: records select them by index)
// shows its move.
struct EntryKind {
  const char* record;
  size_t size;
  bool place_matters;
  std::string (*key)(const uint8_t* entry);
  Key (*shown)(const uint8_t* entry);
};

std::string aka_key(const uint8_t* entry) { return address_text(entry); }
Key aka_shown(const uint8_t* entry) { return plain_key(address_text(entry)); }
std::string packer_key(const uint8_t* entry) { return std::string(field_text(entry, PACKER_NAME_WIDTH)); }
Key packer_shown(const uint8_t* entry) { return file_text_key(field_text(entry, PACKER_NAME_WIDTH)); }

void compare_entries(Changes& changes, const EntryKind& kind, std::span<const uint8_t> a, std::span<const uint8_t> b) {
  std::vector<std::string> old_keys, new_keys;
  for (size_t at = 0; at + kind.size <= a.size(); at += kind.size) old_keys.push_back(kind.key(a.data() + at));
  for (size_t at = 0; at + kind.size <= b.size(); at += kind.size) new_keys.push_back(kind.key(b.data() + at));
  for (const auto& [i, j] : match(old_keys, new_keys)) {
    const uint8_t* old_entry = i >= 0 ? a.data() + static_cast<size_t>(i) * kind.size : nullptr;
    const uint8_t* new_entry = j >= 0 ? b.data() + static_cast<size_t>(j) * kind.size : nullptr;
    if (new_entry == nullptr) {
      changes.removed(kind.record, kind.shown(old_entry));
      continue;
    }
    const Key key = kind.shown(new_entry);
    if (old_entry == nullptr) {
      changes.added(kind.record, key);
      continue;
    }
    if (kind.place_matters && i != j) changes.value(kind.record, key, "index", number_value(i), number_value(j));
    if (std::memcmp(old_entry, new_entry, kind.size) != 0) changes.changed(kind.record, key, "other bytes");
  }
}

// The address of the node at a position of the node table, or "#<position>"
// for a position past its end.
std::string node_at(const ConfigFile& file, size_t position) {
  if (position >= file.node_count) return "#" + std::to_string(position);
  return address_text(file.node(position) + NODE_ADDRESS);
}

void compare_forwards(Changes& changes, const ConfigFile& old_file, const ConfigFile& new_file) {
  const auto keys = [](const ConfigFile& file) {
    std::vector<std::string> list;
    for (size_t at = 0; at + FORWARD_RECORD_SIZE <= file.forwards.size(); at += FORWARD_RECORD_SIZE)
      list.push_back(node_at(file, get_u16(file.forwards.data() + at + FORWARD_UPLINK)));
    return list;
  };
  const std::vector<std::string> old_keys = keys(old_file), new_keys = keys(new_file);
  for (const auto& [i, j] : match(old_keys, new_keys)) {
    if (j < 0) {
      changes.removed("forward", plain_key(old_keys[static_cast<size_t>(i)]));
      continue;
    }
    const Key key = plain_key(new_keys[static_cast<size_t>(j)]);
    if (i < 0) {
      changes.added("forward", key);
      continue;
    }
    const uint8_t* a = old_file.forwards.data() + static_cast<size_t>(i) * FORWARD_RECORD_SIZE;
    const uint8_t* b = new_file.forwards.data() + static_cast<size_t>(j) * FORWARD_RECORD_SIZE;
    Coverage coverage(FORWARD_RECORD_SIZE);
    coverage.cover(FORWARD_UPLINK, 2);  // the same node, by the match
    compare_text(changes, "forward", key, "request file", a, b, FORWARD_REQUEST_FILE, FORWARD_REQUEST_FILE_WIDTH,
                 coverage);
    if (coverage.other_bytes_differ(a, b)) changes.changed("forward", key, "other bytes");
  }
}

// The addresses of the nodes a group default links to new areas.
std::vector<std::string> linked_nodes(const ConfigFile& file, const uint8_t* entry, size_t entry_size) {
  std::vector<std::string> nodes;
  const size_t bits = entry_size - GROUP_DEFAULT_NODE_BITS;
  for (uint32_t i = 0; bit_fits(bits, i); ++i)
    if (bit_test(entry + GROUP_DEFAULT_NODE_BITS, i)) nodes.push_back(node_at(file, i));
  return nodes;
}

void compare_group_defaults(Changes& changes, const ConfigFile& old_file, const ConfigFile& new_file) {
  const size_t old_size = get_u16(old_file.header.data() + HDR_GROUP_DEFAULT_SIZE);
  const size_t new_size = get_u16(new_file.header.data() + HDR_GROUP_DEFAULT_SIZE);
  // Entries too short for their group, template and node bits (a damaged
  // header) have no fields to compare: the block is compared as bytes.
  if (old_size < GROUP_DEFAULT_MIN_SIZE || new_size < GROUP_DEFAULT_MIN_SIZE) {
    const std::span<const uint8_t> a = old_file.group_defaults, b = new_file.group_defaults;
    if (old_size != new_size || !std::ranges::equal(a, b)) changes.changed("block", plain_key("group defaults"), "bytes");
    return;
  }
  const auto keys = [](const ConfigFile& file, size_t size) {
    std::vector<std::string> list;
    for (size_t at = 0; at + size <= file.group_defaults.size(); at += size)
      list.push_back(group_text(file.group_defaults[at + GROUP_DEFAULT_GROUP]));
    return list;
  };
  const std::vector<std::string> old_keys = keys(old_file, old_size), new_keys = keys(new_file, new_size);
  for (const auto& [i, j] : match(old_keys, new_keys)) {
    if (j < 0) {
      changes.removed("group default", plain_key(old_keys[static_cast<size_t>(i)]));
      continue;
    }
    const Key key = plain_key(new_keys[static_cast<size_t>(j)]);
    if (i < 0) {
      changes.added("group default", key);
      continue;
    }
    const uint8_t* a = old_file.group_defaults.data() + static_cast<size_t>(i) * old_size;
    const uint8_t* b = new_file.group_defaults.data() + static_cast<size_t>(j) * new_size;
    compare_area_fields(changes, "group default", key, a + GROUP_DEFAULT_TEMPLATE, b + GROUP_DEFAULT_TEMPLATE);
    const std::vector<std::string> old_nodes = linked_nodes(old_file, a, old_size);
    const std::vector<std::string> new_nodes = linked_nodes(new_file, b, new_size);
    std::vector<Key> gained, lost;
    for (const auto& [oi, nj] : match(old_nodes, new_nodes)) {
      if (oi < 0) gained.push_back(plain_key(new_nodes[static_cast<size_t>(nj)]));
      if (nj < 0) lost.push_back(plain_key(old_nodes[static_cast<size_t>(oi)]));
    }
    changes.members("group default", key, "nodes", gained, lost);
    if (std::memcmp(a + GROUP_DEFAULT_GROUP + 1, b + GROUP_DEFAULT_GROUP + 1, GROUP_DEFAULT_TEMPLATE - 1) != 0)
      changes.changed("group default", key, "other bytes");
  }
}

bool read_by_meaning(uint16_t type) {
  return type == BLOCK_AKA || type == BLOCK_PACKER || type == 0x000A || type == BLOCK_GROUP_DEFAULTS ||
         type == BLOCK_FORWARD_AREAFIX;
}

// Blocks of FastEcho's that this tool does not read, matched by their type.
void compare_other_blocks(Changes& changes, const ConfigFile& old_file, const ConfigFile& new_file) {
  const auto keys = [](const ConfigFile& file, std::vector<std::span<const uint8_t>>& data) {
    std::vector<std::string> list;
    for (const BlockData& block : file.blocks) {
      if (read_by_meaning(block.type)) continue;
      char name[8];
      std::snprintf(name, sizeof name, "0x%04X", static_cast<unsigned>(block.type));
      list.emplace_back(name);
      data.push_back(block.data);
    }
    return list;
  };
  std::vector<std::span<const uint8_t>> old_data, new_data;
  const std::vector<std::string> old_keys = keys(old_file, old_data), new_keys = keys(new_file, new_data);
  for (const auto& [i, j] : match(old_keys, new_keys)) {
    if (j < 0) {
      changes.removed("block", plain_key(old_keys[static_cast<size_t>(i)]));
    } else if (i < 0) {
      changes.added("block", plain_key(new_keys[static_cast<size_t>(j)]));
    } else {
      const std::span<const uint8_t> a = old_data[static_cast<size_t>(i)], b = new_data[static_cast<size_t>(j)];
      if (!std::ranges::equal(a, b))
        changes.changed("block", plain_key(new_keys[static_cast<size_t>(j)]), "bytes");
    }
  }
}

}  // namespace

size_t compare_configs(const ConfigFile& old_file, const ConfigFile& new_file,
                       const std::function<void(const DiffChange&)>& emit) {
  Changes changes(emit);
  compare_headers(changes, old_file.header.data(), new_file.header.data());
  compare_entries(changes, EntryKind{"aka", AKA_ENTRY_SIZE, true, aka_key, aka_shown}, old_file.akas, new_file.akas);
  compare_entries(changes, EntryKind{"packer", PACKER_ENTRY_SIZE, true, packer_key, packer_shown}, old_file.packers,
                  new_file.packers);
  compare_entries(changes, EntryKind{"dos packer", PACKER_ENTRY_SIZE, true, packer_key, packer_shown},
                  old_file.dos_packers, new_file.dos_packers);
  compare_group_defaults(changes, old_file, new_file);
  compare_forwards(changes, old_file, new_file);
  compare_other_blocks(changes, old_file, new_file);

  const std::vector<std::string_view> old_areas = area_keys(old_file), new_areas = area_keys(new_file);
  const std::vector<std::pair<long, long>> area_pairs = match(old_areas, new_areas);
  Subscriptions subscriptions;
  subscriptions.same_numbers = true;
  for (const auto& [i, j] : area_pairs) {
    if (j < 0) continue;
    AreaPair pair;
    pair.new_number = get_u16(new_file.area(static_cast<size_t>(j)) + AREA_NUMBER);
    if (i >= 0) pair.old_number = get_u16(old_file.area(static_cast<size_t>(i)) + AREA_NUMBER);
    if (i >= 0 && pair.old_number != static_cast<long>(pair.new_number)) subscriptions.same_numbers = false;
    if (i < 0) subscriptions.new_areas = true;
    pair.name = new_areas[static_cast<size_t>(j)];
    subscriptions.pairs.push_back(std::move(pair));
  }

  const std::span<const uint8_t> old_packers = node_packers(old_file), new_packers = node_packers(new_file);
  const bool same_references = old_packers.size() == new_packers.size() &&
                               std::equal(old_packers.begin(), old_packers.end(), new_packers.begin());
  const std::vector<std::string_view> old_nodes = node_keys(old_file), new_nodes = node_keys(new_file);
  for (const auto& [i, j] : match(old_nodes, new_nodes)) {
    if (j < 0) {
      changes.removed("node", plain_key(address_text(old_file.node(static_cast<size_t>(i)))));
      continue;
    }
    const uint8_t* b = new_file.node(static_cast<size_t>(j));
    if (i < 0) {
      changes.added("node", plain_key(address_text(b)));
      continue;
    }
    const uint8_t* a = old_file.node(static_cast<size_t>(i));
    // Most nodes of a large file are the same: the bytes say so at once, as
    // long as the areas and packers they name by number are the same too.
    if (same_references && old_file.node_size == new_file.node_size && subscriptions.same_numbers &&
        !subscriptions.new_areas && std::memcmp(a, b, new_file.node_size) == 0)
      continue;
    compare_nodes(changes, old_file, a, new_file, b, plain_key(address_text(b)), subscriptions);
  }

  for (const auto& [i, j] : area_pairs) {
    if (j < 0) {
      changes.removed("area", file_text_key(old_areas[static_cast<size_t>(i)]));
      continue;
    }
    if (i < 0) {
      changes.added("area", file_text_key(new_areas[static_cast<size_t>(j)]));
      continue;
    }
    const uint8_t* a = old_file.area(static_cast<size_t>(i));
    const uint8_t* b = new_file.area(static_cast<size_t>(j));
    if (std::memcmp(a, b, AREA_RECORD_SIZE) == 0) continue;
    compare_area_fields(changes, "area", file_text_key(new_areas[static_cast<size_t>(j)]), a, b);
  }
  return changes.count();
}
