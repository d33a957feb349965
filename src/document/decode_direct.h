#pragma once

#include "document/record_fields.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A record decoded straight from the JSON reader's events, with no tree of
// its values between: the load's way for the nodes and areas of a document
// as the dump writes them, the bulk of any document. It takes a record whose
// keys come in its fields' order, "unnamed" last, each value of its field's
// type and within its range. A record that strays from that in any way (a key
// out of order or unknown, a value the checks would refuse, anything unusual)
// is only followed to its end: the load then reads its text again into a tree
// (decode_record), which names each problem in the order every record's
// problems are named, or decodes the record the same as this would have.
class DirectRecord {
 public:
  // A record of `kind` in `size` bytes begins: its '{' was read. `out` holds
  // `size` zero bytes.
  void start(const RecordKind& kind, size_t size, uint8_t* out);

  // The events within the record.
  void key(std::string_view key);
  void string(std::string_view text);
  void unsigned_number(unsigned long long value);
  void negative_number(long long value);
  void other_scalar() { stray(); }  // null, true, false, a number with a fraction
  void open(bool object);
  // True when the record's own object closes.
  bool close();

  // Whether the record was decoded whole into `out`; once it closed.
  bool decoded() const { return regular_; }

  // The fields of a kind and size of record, in the document's order.
  struct Plan;

 private:
  // What the next event should be.
  enum class Expect { key, value, flag, area_number, unnamed_object, unnamed_key, unnamed_hex };

  void stray() { regular_ = false; }
  // Where the value of the field whose key came last goes, the key read; or
  // nullptr, and the record strays, when no value was due.
  uint8_t* value_place();
  void text_value(std::string_view text);
  void unnamed_hex(std::string_view hex);

  const Plan* plan_ = nullptr;
  uint8_t* out_ = nullptr;
  size_t size_ = 0;
  bool regular_ = false;
  int depth_ = 0;  // of the arrays and objects open within the record, the record's own counted
  Expect expect_ = Expect::key;
  size_t next_field_ = 0;  // in the plan's fields
  const Field* field_ = nullptr;
  bool unnamed_seen_ = false;
  size_t offset_ = 0;      // of the unnamed bytes at hand
  size_t unnamed_end_ = 0; // past the last unnamed bytes: the next offset comes after it
  // The bytes of the record's texts (each with its NUL): unnamed bytes there
  // would be under the text, which the tree's decoding lays over them.
  struct Span {
    size_t begin, end;
  };
  std::vector<Span> texts_;
  std::string text_bytes_;
  std::vector<uint8_t> hex_bytes_;
};
