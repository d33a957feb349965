// The JSON reader of the load: the events of each kind of value, escapes and
// numbers, nesting, and the errors as nlohmann's parser words them, each text
// read in pieces of every size so that no token depends on where a piece ends.
#include "document/json_reader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The events as one line of words: "{ k:a u:1 }".
class EventLog : public JsonEvents {
 public:
  // The words are joined by single spaces. The log is empty until the first event, and it keeps
  // the events that came before an error.
  std::string log;
  void null() override { add("null"); }
  void boolean(bool value) override { add(value ? "true" : "false"); }
  // The prefixes i: and u: tell the two integer events apart. Without them -0 and 0 would both log
  // as 0, and the table could not show that a minus sign picks the signed event.
  void integer(long long value) override { add("i:" + std::to_string(value)); }
  void unsigned_integer(unsigned long long value) override { add("u:" + std::to_string(value)); }
  void floating(double value) override {
    // Seventeen significant digits tell every two doubles apart. The longest such text is 24
    // characters, as in -1.2345678901234567e-308, so with "f:" and the ending NUL it needs 27 of
    // the 40 bytes.
    char text[40];
    std::snprintf(text, sizeof text, "f:%.17g", value);
    add(text);
  }
  void string(std::string_view value) override { add("s:" + std::string(value)); }
  void key(std::string_view key) override { add("k:" + std::string(key)); }
  void start_object() override { add("{"); }
  void end_object() override { add("}"); }
  void start_array() override { add("["); }
  void end_array() override { add("]"); }

 private:
  // The space goes before each word but the first: "[" and then "u:1" give "[ u:1", with no blank
  // at either end for the expected texts to allow for.
  void add(const std::string& word) { log += (log.empty() ? "" : " ") + word; }
};

// The text read in pieces of `piece` bytes: the events, then "!" and the
// error if there is one.
std::string read(const std::string& text, size_t piece) {
  // This is the position of the next byte to hand out. The source captures it by reference, so it
  // moves on from call to call.
  size_t at = 0;
  const JsonSource source = [&](char* buffer, size_t size) {
    // The last piece is cut to what is left. Once the text is used up the count is 0, which is how
    // the source reports its end.
    const size_t count = std::min(size, text.size() - at);
    std::memcpy(buffer, text.data() + at, count);
    at += count;
    return static_cast<int64_t>(count);
  };
  EventLog events;
  std::string error;
  const bool whole = read_json(source, piece, events, error);
  // Events before the error stay in the result, so a case also fixes how far the reader got. If
  // nothing was read, the result begins with the blank of " ! ", as in the case of the empty text.
  return whole ? events.log : events.log + " ! " + error;
}

// The same through nlohmann's parser, as the load read documents before.
class NlohmannLog : public nlohmann::json_sax<nlohmann::json> {
 public:
  // The events go through the same EventLog as those of the project's reader, so a difference
  // between two results comes from the parsers and not from the way they are written down.
  EventLog events;
  std::string error;
  // The EventLog methods return nothing, so the comma expression calls one and then yields true,
  // which tells nlohmann's parser to go on. The methods below do the same.
  bool null() override { return events.null(), true; }
  bool boolean(bool value) override { return events.boolean(value), true; }
  // (nlohmann gives a number with a minus sign, -0 too, as an integer.)
  bool number_integer(number_integer_t value) override { return events.integer(value), true; }
  bool number_unsigned(number_unsigned_t value) override { return events.unsigned_integer(value), true; }
  // The second argument is the number as it was written. It is left out because the log compares
  // the value, and 1e3 and 1000.0 should give the same word.
  bool number_float(number_float_t value, const string_t&) override { return events.floating(value), true; }
  bool string(string_t& value) override { return events.string(value), true; }
  // JSON text has no binary values; nlohmann's interface has this method for its binary formats.
  // It must be overridden all the same, since it is pure virtual.
  bool binary(binary_t&) override { return true; }
  // The size is unknown while JSON text is being read, so there is nothing in it to log.
  bool start_object(std::size_t) override { return events.start_object(), true; }
  bool end_object() override { return events.end_object(), true; }
  bool start_array(std::size_t) override { return events.start_array(), true; }
  bool end_array() override { return events.end_array(), true; }
  bool key(string_t& key) override { return events.key(key), true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& exception) override {
    error = exception.what();
    // nlohmann begins its messages with an identifier in brackets, such as
    // "[json.exception.parse_error.101] ". Everything through the first "] " is cut, which leaves
    // the wording that the table holds.
    error.erase(0, error.find("] ") + 2);
    // Returning false ends the parse, and sax_parse then returns false too, which makes the caller
    // append the error.
    return false;
  }
};

std::string read_with_nlohmann(const std::string& text) {
  NlohmannLog log;
  // By default sax_parse also demands that the input ends after the value, so "{} []" is an error
  // here as it is in the project's reader.
  const bool whole = nlohmann::json::sax_parse(text, &log);
  return whole ? log.events.log : log.events.log + " ! " + log.error;
}

struct Case {
  const char* what;
  // This is a std::string and not a pointer because some texts and results hold a NUL. Those give
  // their length: "[1]", the NUL and "[" make 5 bytes, where a plain literal would stop after 3.
  std::string text;
  std::string events;  // and " ! <error>" for a text that is not JSON
};

// Both tests below run through this table, so a new row must hold for nlohmann's parser as well. A
// column counts the bytes read in the line, with the end of input as one more: the five bytes of
// ["abc give column 6. A line end just read starts the next line at column 0. The text after "last
// read" starts at the latest string or number, or at the start of the input if there was none.
// That is why [tru keeps its bracket while {"a" : x} shows only "a" : x.
const Case CASES[] = {
    // Values and nesting.
    {"an empty object", "{}", "{ }"},
    {"an empty array", " [ ] ", "[ ]"},
    {"a scalar alone", "17", "u:17"},
    {"literals", "[true,false,null]", "[ true false null ]"},
    {"nesting", "{\"a\":[1,{\"b\":[]},{}],\"c\":{\"d\":\"e\"}}",
     "{ k:a [ u:1 { k:b [ ] } { } ] k:c { k:d s:e } }"},
    {"whitespace of every kind", "\t{\r\n \"a\" :\n1 , \"b\":2 }\n", "{ k:a u:1 k:b u:2 }"},
    {"a key twice", "{\"a\":1,\"a\":2}", "{ k:a u:1 k:a u:2 }"},
    {"a byte order mark", "\xEF\xBB\xBF[1]", "[ u:1 ]"},
    {"a NUL ends the text", std::string("[1]\0[", 5), "[ u:1 ]"},
    // Numbers.
    {"whole numbers", "[0,-0,7,-12,18446744073709551615,-9223372036854775808]",
     "[ u:0 i:0 u:7 i:-12 u:18446744073709551615 i:-9223372036854775808 ]"},
    {"whole numbers too large for 64 bits", "[18446744073709551616,-9223372036854775809]",
     "[ f:1.8446744073709552e+19 f:-9.2233720368547758e+18 ]"},
    {"fractions and exponents", "[1.5,-0.25,1e3,2E-2,3e+1,0.0]", "[ f:1.5 f:-0.25 f:1000 f:0.02 f:30 f:0 ]"},
    {"a zero before digits ends the number", "[01]",
     "[ u:0 ! parse error at line 1, column 3: syntax error while parsing array - unexpected number literal; "
     "expected ']'"},
    {"a minus without digits", "[-x]",
     "[ ! parse error at line 1, column 3: syntax error while parsing value - invalid number; expected digit after "
     "'-'; last read: '-x'"},
    {"a point without digits", "[1.]",
     "[ ! parse error at line 1, column 4: syntax error while parsing value - invalid number; expected digit after "
     "'.'; last read: '1.]'"},
    {"an exponent without digits", "[1e]",
     "[ ! parse error at line 1, column 4: syntax error while parsing value - invalid number; expected '+', '-', "
     "or digit after exponent; last read: '1e]'"},
    {"an exponent sign without digits", "[1e+]",
     "[ ! parse error at line 1, column 5: syntax error while parsing value - invalid number; expected digit "
     "after exponent sign; last read: '1e+]'"},
    {"a number too large for a float", "[1e999]", "[ ! number overflow parsing '1e999'"},
    // Strings and their escapes.
    {"the short escapes", "[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"]", "[ s:\"\\/\b\f\n\r\t ]"},
    {"\\u escapes into UTF-8", "[\"\\u0041\\u00e9\\u20AC\\u0000!\"]", std::string("[ s:A\xC3\xA9\xE2\x82\xAC\0! ]", 14)},
    {"a surrogate pair", "[\"\\ud83d\\ude00\"]", "[ s:\xF0\x9F\x98\x80 ]"},
    {"UTF-8 as it is", "[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"]", "[ s:\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 ]"},
    {"a long text", "[\"" + std::string(1000, 'x') + "\"]", "[ s:" + std::string(1000, 'x') + " ]"},
    {"a high surrogate alone", "[\"\\ud83dx\"]",
     "[ ! parse error at line 1, column 9: syntax error while parsing value - invalid string: surrogate "
     "U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last read: '\"\\ud83dx'"},
    {"a high surrogate before another escape", "[\"\\ud83d\\u0041\"]",
     "[ ! parse error at line 1, column 14: syntax error while parsing value - invalid string: surrogate "
     "U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last read: '\"\\ud83d\\u0041'"},
    {"a low surrogate alone", "[\"\\ude00\"]",
     "[ ! parse error at line 1, column 8: syntax error while parsing value - invalid string: surrogate "
     "U+DC00..U+DFFF must follow U+D800..U+DBFF; last read: '\"\\ude00'"},
    {"a \\u without four hex digits", "[\"\\u12g4\"]",
     "[ ! parse error at line 1, column 7: syntax error while parsing value - invalid string: '\\u' must be "
     "followed by 4 hex digits; last read: '\"\\u12g'"},
    {"an unknown escape", "[\"\\x\"]",
     "[ ! parse error at line 1, column 4: syntax error while parsing value - invalid string: forbidden "
     "character after backslash; last read: '\"\\x'"},
    {"a raw control character", "[\"a\tb\"]",
     "[ ! parse error at line 1, column 4: syntax error while parsing value - invalid string: control character "
     "U+0009 (HT) must be escaped to \\u0009 or \\t; last read: '\"a<U+0009>'"},
    {"a raw line end", "[\"a\nb\"]",
     "[ ! parse error at line 2, column 0: syntax error while parsing value - invalid string: control character "
     "U+000A (LF) must be escaped to \\u000A or \\n; last read: '\"a<U+000A>'"},
    {"a raw escape character", "[\"\x1B\"]",
     "[ ! parse error at line 1, column 3: syntax error while parsing value - invalid string: control character "
     "U+001B (ESC) must be escaped to \\u001B; last read: '\"<U+001B>'"},
    {"a byte that begins no UTF-8 character", "[\"a\xFF\"]",
     "[ ! parse error at line 1, column 4: syntax error while parsing value - invalid string: ill-formed UTF-8 "
     "byte; last read: '\"a\xFF'"},
    {"an overlong UTF-8 form", "[\"\xE0\x80\x80\"]",
     "[ ! parse error at line 1, column 4: syntax error while parsing value - invalid string: ill-formed UTF-8 "
     "byte; last read: '\"\xE0\x80'"},
    {"a text cut short", "[\"abc",
     "[ ! parse error at line 1, column 6: syntax error while parsing value - invalid string: missing closing "
     "quote; last read: '\"abc'"},
    // The grammar.
    {"nothing", "",
     " ! parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; expected "
     "'[', '{', or a literal"},
    {"a misspelt literal", "nodes: none\n",
     " ! parse error at line 1, column 2: syntax error while parsing value - invalid literal; last read: 'no'"},
    {"a literal cut short", "[tru",
     "[ ! parse error at line 1, column 5: syntax error while parsing value - invalid literal; last read: '[tru'"},
    {"a stray character after what was read", "{\"a\" : x}",
     "{ k:a ! parse error at line 1, column 8: syntax error while parsing value - invalid literal; last read: "
     "'\"a\" : x'"},
    {"an object cut short", "{\"format\":1,\n\"digest\":\"x\",\n\"header\":{\"revision\":6",
     "{ k:format u:1 k:digest s:x k:header { k:revision u:6 ! parse error at line 3, column 23: syntax error "
     "while parsing object - unexpected end of input; expected '}'"},
    {"an open brace alone", "{\n",
     "{ ! parse error at line 2, column 1: syntax error while parsing object key - unexpected end of input; "
     "expected string literal"},
    {"a key that is no text", "{1:2}",
     "{ ! parse error at line 1, column 2: syntax error while parsing object key - unexpected number literal; "
     "expected string literal"},
    {"a key without its colon", "{\"a\" 1}",
     "{ k:a ! parse error at line 1, column 6: syntax error while parsing object separator - unexpected number "
     "literal; expected ':'"},
    {"a comma too many in an object", "{\"a\":1,}",
     "{ k:a u:1 ! parse error at line 1, column 8: syntax error while parsing object key - unexpected '}'; "
     "expected string literal"},
    {"a comma too many in an array", "[1,]",
     "[ u:1 ! parse error at line 1, column 4: syntax error while parsing value - unexpected ']'; expected '[', "
     "'{', or a literal"},
    {"members without a comma", "[1 2]",
     "[ u:1 ! parse error at line 1, column 4: syntax error while parsing array - unexpected number literal; "
     "expected ']'"},
    {"a closing bracket of the other kind", "[1}",
     "[ u:1 ! parse error at line 1, column 3: syntax error while parsing array - unexpected '}'; expected ']'"},
    {"a second value", "{} []",
     "{ } ! parse error at line 1, column 4: syntax error while parsing value - unexpected '['; expected end of "
     "input"},
    {"a broken byte order mark", "\xEF\xBB[]",
     " ! parse error at line 1, column 3: syntax error while parsing value - invalid BOM; must be 0xEF 0xBB 0xBF "
     "if given; last read: '\xEF\xBB['"},
};

TEST(JsonReader, EventsAndErrors) {
  for (const Case& c : CASES) {
    // Pieces of 1, 2 and 3 bytes end inside escapes, literals, UTF-8 characters and the byte order
    // mark. The longest text of the table has 1004 bytes, so a piece of 4096 holds any of them
    // whole.
    for (const size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{4096}}) {
      // The trace names the piece size too, since a fault at the edge of a piece may show with one
      // size and not with the others.
      SCOPED_TRACE(std::string(c.what) + ", in pieces of " + std::to_string(piece));
      EXPECT_EQ(read(c.text, piece), c.events);
    }
  }
}

// Each case reads as it did through nlohmann's parser: the load's errors and
// values are those it always gave.
TEST(JsonReader, ReadsAsNlohmannDid) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.what);
    // One large piece is enough here, because the test above holds the other sizes to the same
    // results. Comparing with the live parser shows that the expected texts in the table are its
    // own wording and not a slip made in typing them.
    EXPECT_EQ(read(c.text, 4096), read_with_nlohmann(c.text));
  }
}

// The text of each record of a list, kept while it is read, whatever the
// pieces it comes in: a record the load reads again comes from this text.
class RecordTexts : public JsonEvents {
 public:
  // The events object needs the reader itself, to start and fetch the capture in the middle of a
  // read. The reader must therefore be made first and outlive this object.
  explicit RecordTexts(JsonReader& reader) : reader_(reader) {}
  // The records come in the order in which they close, which for the members of one list is their
  // order in the text.
  std::vector<std::string> texts;
  // Plain values need no action: those inside a record are part of its captured text, and the
  // test's list holds no plain values of its own.
  void null() override {}
  void boolean(bool) override {}
  void integer(long long) override {}
  void unsigned_integer(unsigned long long) override {}
  void floating(double) override {}
  void string(std::string_view) override {}
  void key(std::string_view) override {}
  // Objects and arrays share one depth, so a record may be of either kind.
  void start_object() override { open(); }
  void end_object() override { close(); }
  void start_array() override { open(); }
  void end_array() override { close(); }

 private:
  void open() {
    // The outer list is depth 1 and a record is depth 2. Deeper values leave the capture alone,
    // since starting again would lose the beginning of the record. The bracket that caused this
    // event has been read already, yet it must be part of the captured text.
    if (++depth_ == 2) reader_.start_capture();
  }
  void close() {
    // The depth is compared before it is lowered, so the bracket that closes a record still sees 2
    // and the one that closes the outer list sees 1. The text is copied at once into a string of
    // its own, before a later record starts a new capture.
    if (depth_-- == 2) texts.emplace_back(reader_.captured());
  }
  JsonReader& reader_;
  // This counts the open objects and arrays, the one just opened included. It is back at 0 after a
  // whole text.
  int depth_ = 0;
};

TEST(JsonReader, KeepsTheTextOfAValue) {
  const std::vector<std::string> records = {
      R"({"a":[1,2,{"b":"x\"y"}],"c":"\u00e4"})", "[]", "{}", R"([ "long text of a record", 12345678901234567890 ])"};
  std::string text = "[";
  // The comma, line end and blank between records belong to none of them, so they must not show up
  // in a captured text.
  for (size_t i = 0; i < records.size(); ++i) text += (i > 0 ? ",\n " : "") + records[i];
  text += "]";
  // Taking every size up to one more than the text's length puts the end of a piece at each
  // position in the text, and at last gives the text whole with room to spare.
  for (size_t piece = 1; piece <= text.size() + 1; ++piece) {
    SCOPED_TRACE("in pieces of " + std::to_string(piece));
    // Each reader starts at the beginning of the text, so the position is reset for each piece
    // size.
    size_t at = 0;
    // The reader is built here, and not through read_json as above, because RecordTexts has to
    // call it back during the read.
    JsonReader reader(
        [&](char* buffer, size_t size) {
          const size_t count = std::min(size, text.size() - at);
          std::memcpy(buffer, text.data() + at, count);
          at += count;
          return static_cast<int64_t>(count);
        },
        piece);
    RecordTexts events(reader);
    std::string error;
    // A failed read ends the test at once, since the comparison after it would only repeat the
    // failure with a half-filled list.
    ASSERT_TRUE(reader.read(events, error)) << error;
    EXPECT_EQ(events.texts, records);
  }
}

}  // namespace
