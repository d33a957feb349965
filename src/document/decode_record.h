#pragma once

#include "addr/address.h"
#include "base/message.h"
#include "document/record_fields.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The records of the configuration's JSON document read back into their
// bytes, each problem named by its place in the document.

using Json = nlohmann::json;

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

// "nodes" and 12: "nodes[12]".
std::string at_index(const std::string& path, size_t index);

// What the decoding of records needs besides the record: the node addresses
// by position (for references), and where problems go.
struct Decoder {
  Problems problems;
  std::vector<std::pair<FtnAddress, uint32_t>> node_index;  // sorted by address once the nodes are read
  bool node_index_ready = false;
  std::string text_scratch;
};

bool address_less(const FtnAddress& a, const FtnAddress& b);

// A whole number of the value from `low` to `high`, or nothing after the problem.
std::optional<long long> number_in(const Json& value, const Place& path, long long low, long long high,
                                   Problems& problems);

// Decodes a record object of `kind` into `out` (`size` zero bytes): the
// unnamed bytes first, then every named field over them. Each problem goes
// to the decoder's problems; `out` is then not to be used.
void decode_record(const RecordKind& kind, const Json& object, size_t size, const Place& path,
                   Decoder& decoder, uint8_t* out);
