#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// A reader of JSON text (RFC 8259) as it comes, a piece at a time, for the
// load of the configuration's document: each value is handed on as an event,
// so that no document need lie in memory whole. Its syntax errors read as
// nlohmann's parser words them ("parse error at line 1, column 2: syntax error
// while parsing value - invalid literal; last read: 'no'"), the words the load
// has always given, and like it the reader skips a UTF-8 byte order mark and
// takes a NUL byte for the end of the text.

// What the reader finds, in the document's order. The texts live only for the
// call.
class JsonEvents {
 public:
  virtual ~JsonEvents() = default;
  virtual void null() = 0;
  virtual void boolean(bool value) = 0;
  virtual void integer(long long value) = 0;  // a negative whole number
  virtual void unsigned_integer(unsigned long long value) = 0;  // a whole number of 0 or more
  virtual void floating(double value) = 0;  // a number with a fraction or an exponent, or too large for 64 bits
  virtual void string(std::string_view value) = 0;  // in UTF-8, its escapes resolved
  virtual void key(std::string_view key) = 0;
  virtual void start_object() = 0;
  virtual void end_object() = 0;
  virtual void start_array() = 0;
  virtual void end_array() = 0;
};

// Fills `buffer` with up to `size` bytes of the text and returns how many;
// 0 (or less) ends the text.
using JsonSource = std::function<int64_t(char* buffer, size_t size)>;

// A reader of one JSON text from `source` in pieces of `piece` bytes, which
// can keep the text of a value as it is read: the load decodes a record
// straight from the events, and reads a record with a problem again (see
// decode_direct.h).
class JsonReader {
 public:
  JsonReader(const JsonSource& source, size_t piece);
  ~JsonReader();
  // As read_json.
  bool read(JsonEvents& events, std::string& error);
  // Called from the start_object or start_array event of a value: keeps its
  // text from its '{' or '['.
  void start_capture();
  // Called from the end_object or end_array event of that value: its text,
  // valid until the next event.
  std::string_view captured();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// Reads one JSON text from `source` in pieces of `piece` bytes, handing each
// value to `events`. Returns true when the text was one whole JSON value, or
// false with `error` set to what is wrong and where (the events up to there
// have been handed on).
bool read_json(const JsonSource& source, size_t piece, JsonEvents& events, std::string& error);
