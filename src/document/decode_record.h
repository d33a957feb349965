#pragma once

#include "addr/address.h"
#include "base/message.h"
#include "document/json_reader.h"
#include "document/record_fields.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The records of the configuration's JSON document read back into their
// bytes, each problem named by its place in the document.

using Json = nlohmann::json;

class ValueTree;

// The kinds of JSON value.
enum class ValueType : uint8_t { null, boolean, integer, unsigned_integer, floating, string, array, object };

// A value of a record as the document gave it, within the tree that holds
// it: a scalar, or an array or object of its members. An object's key that
// comes twice has the later member's value, as with nlohmann's values.
class Value {
 public:
  Value(const ValueTree& tree, uint32_t at) : tree_(&tree), at_(at) {}

  ValueType type() const;
  bool is_string() const { return type() == ValueType::string; }
  bool is_array() const { return type() == ValueType::array; }
  bool is_object() const { return type() == ValueType::object; }
  // A whole number, negative or not; and one that is not negative.
  bool is_number_integer() const {
    return type() == ValueType::integer || type() == ValueType::unsigned_integer;
  }
  bool is_number_unsigned() const { return type() == ValueType::unsigned_integer; }

  std::string_view text() const;  // a string's
  long long integer() const;      // a whole number's
  unsigned long long unsigned_integer() const;
  // The key of a member of an object.
  std::string_view key() const;
  // An array's elements, or an object's keys (each once).
  size_t size() const;

  // The members of an array or object in the document's order, keys that
  // come twice as often as they come.
  class Iterator {
   public:
    Iterator(const ValueTree& tree, uint32_t at) : tree_(&tree), at_(at) {}
    Value operator*() const { return Value(*tree_, at_); }
    Iterator& operator++();
    bool operator!=(const Iterator& other) const { return at_ != other.at_; }

   private:
    const ValueTree* tree_;
    uint32_t at_;
  };
  Iterator begin() const { return Iterator(*tree_, at_ + 1); }
  Iterator end() const;

  // An object's member of the key, or nothing.
  std::optional<Value> find(std::string_view key) const;
  // An object's members in the order of their keys, each key once: the
  // order in which problems with them are named.
  std::vector<Value> sorted_members() const;
  // The value as nlohmann's, for a problem that shows it.
  Json json() const;
  const ValueTree& tree() const { return *tree_; }
  uint32_t at() const { return at_; }

 private:
  const ValueTree* tree_;
  uint32_t at_;
};

// The values of a record built from the reader's events, kept from one
// record to the next so that a record costs no allocation. The nodes lie in
// the document's order, each array or object before its members.
class ValueTree {
 public:
  // A record begins.
  void start();
  // The key of the member that comes next.
  void key(std::string_view key);
  void scalar(ValueType type, long long integer, unsigned long long unsigned_integer, double floating);
  void string(std::string_view text);
  void open(ValueType type);
  void close();
  // The record is read whole.
  bool complete() const { return started_ && open_.empty(); }
  Value root() const { return Value(*this, 0); }
  // The members whose key came before in their object, in the document's
  // order: the later would silently take the earlier one's place.
  const std::vector<uint32_t>& keys_twice() const { return twice_; }

 private:
  friend class Value;
  struct Node {
    ValueType type;
    uint32_t end;    // the node after this one's members
    uint32_t count;  // the members, a key that comes twice counted as often as it comes
    uint32_t keys;   // an object's keys, each once
    size_t key_at = 0;
    size_t key_size = 0;
    size_t text_at = 0;
    size_t text_size = 0;
    long long integer = 0;
    unsigned long long unsigned_integer = 0;
    double floating = 0;
  };
  uint32_t add(ValueType type);
  void find_keys_twice(uint32_t object);

  std::vector<Node> nodes_;
  std::string texts_;
  std::vector<uint32_t> open_;
  std::vector<uint32_t> twice_;
  std::vector<std::pair<uint32_t, uint32_t>> slots_;  // a hash table of an object's keys: member, hash
  size_t key_at_ = 0;
  size_t key_size_ = 0;
  bool started_ = false;
};

// The reader's events of one value, into a tree (started anew here): a record
// that strays from the dump's form, read again from its text.
class TreeEvents : public JsonEvents {
 public:
  explicit TreeEvents(ValueTree& tree) : tree_(tree) { tree_.start(); }
  void null() override { tree_.scalar(ValueType::null, 0, 0, 0); }
  void boolean(bool value) override { tree_.scalar(ValueType::boolean, value ? 1 : 0, 0, 0); }
  void integer(long long value) override { tree_.scalar(ValueType::integer, value, 0, 0); }
  void unsigned_integer(unsigned long long value) override { tree_.scalar(ValueType::unsigned_integer, 0, value, 0); }
  void floating(double value) override { tree_.scalar(ValueType::floating, 0, 0, value); }
  void string(std::string_view value) override { tree_.string(value); }
  void key(std::string_view key) override { tree_.key(key); }
  void start_object() override { tree_.open(ValueType::object); }
  void end_object() override { tree_.close(); }
  void start_array() override { tree_.open(ValueType::array); }
  void end_array() override { tree_.close(); }

 private:
  ValueTree& tree_;
};

// The accessors of a value, which the decoding of every field calls, where
// the compiler sees them.
inline ValueType Value::type() const { return tree_->nodes_[at_].type; }
inline std::string_view Value::text() const {
  const ValueTree::Node& node = tree_->nodes_[at_];
  return std::string_view(tree_->texts_).substr(node.text_at, node.text_size);
}
inline long long Value::integer() const {
  const ValueTree::Node& node = tree_->nodes_[at_];
  return node.type == ValueType::integer ? node.integer : static_cast<long long>(node.unsigned_integer);
}
inline unsigned long long Value::unsigned_integer() const { return tree_->nodes_[at_].unsigned_integer; }
inline std::string_view Value::key() const {
  const ValueTree::Node& node = tree_->nodes_[at_];
  return std::string_view(tree_->texts_).substr(node.key_at, node.key_size);
}
inline size_t Value::size() const {
  const ValueTree::Node& node = tree_->nodes_[at_];
  return node.type == ValueType::object ? node.keys : node.count;
}
inline Value::Iterator& Value::Iterator::operator++() {
  at_ = tree_->nodes_[at_].end;
  return *this;
}
inline Value::Iterator Value::end() const { return Iterator(*tree_, tree_->nodes_[at_].end); }

// A place in the document ("nodes[12].level"), put into words only when a
// problem is found there: the path of every field read would cost more than
// reading the field. A place refers to its parent and its texts, which live
// on the stack of the decoding that names them. Made from a section's name or
// a path already in words without a cast, as a place is where a message goes.
class Place {
 public:
  Place(const char* name) : name_(name) {}
  Place(const std::string& text) : text_(&text) {}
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

// A value as the document wrote it, for a problem.
std::string quoted(const Json& value);
std::string quoted(const Value& value);

// "nodes" and 12: "nodes[12]".
std::string at_index(const std::string& path, size_t index);

// What the decoding of records needs besides the record: the node addresses
// by position (for references), and where problems go.
struct Decoder {
  Problems problems;
  std::vector<std::pair<FtnAddress, uint32_t>> node_index;  // sorted by address once the nodes are read
  bool node_index_ready = false;
  std::string text_scratch;
  std::vector<uint32_t> slots;  // the members of the records being decoded, by field
};

bool address_less(const FtnAddress& a, const FtnAddress& b);

// The bits that the named fields of a record of `kind` and `size` own (see
// named_bits).
const std::vector<uint8_t>& named_bits_for(const RecordKind& kind, size_t size);

// A whole number of the value from `low` to `high`, or nothing after the problem.
std::optional<long long> number_in(const Value& value, const Place& path, long long low, long long high,
                                   Problems& problems);

// Decodes a record object of `kind` into `out` (`size` zero bytes): the
// unnamed bytes first, then every named field over them. Each problem goes
// to the decoder's problems; `out` is then not to be used.
void decode_record(const RecordKind& kind, const Value& object, size_t size, const Place& path,
                   Decoder& decoder, uint8_t* out);
