// A reader of JSON text as it comes, a piece at a time.
#include "document/json_reader.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The tokens of JSON text, and the names a syntax error gives them.
enum class Token {
  uninitialized,
  literal_true,
  literal_false,
  literal_null,
  string,
  number_unsigned,
  number_integer,
  number_float,
  begin_array,
  begin_object,
  end_array,
  end_object,
  name_separator,
  value_separator,
  parse_error,
  end_of_input,
  literal_or_value,
};

const char* token_name(Token token) {
  switch (token) {
    case Token::uninitialized: return "<uninitialized>";
    case Token::literal_true: return "true literal";
    case Token::literal_false: return "false literal";
    case Token::literal_null: return "null literal";
    case Token::string: return "string literal";
    case Token::number_unsigned:
    case Token::number_integer:
    case Token::number_float: return "number literal";
    case Token::begin_array: return "'['";
    case Token::begin_object: return "'{'";
    case Token::end_array: return "']'";
    case Token::end_object: return "'}'";
    case Token::name_separator: return "':'";
    case Token::value_separator: return "','";
    case Token::parse_error: return "<parse error>";
    case Token::end_of_input: return "end of input";
    case Token::literal_or_value: return "'[', '{', or a literal";
  }
  return "unknown token";
}

// The names of the control characters, which a text must escape.
constexpr const char* CONTROL_NAMES[32] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
    "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",
};

// The escapes that stand for a control character besides \uXXXX.
char short_escape(int c) {
  switch (c) {
    case '\b': return 'b';
    case '\t': return 't';
    case '\n': return 'n';
    case '\f': return 'f';
    case '\r': return 'r';
    default: return 0;
  }
}

// The bytes that stand for themselves in a text: not the quote, the
// backslash, a control character or a byte of a longer UTF-8 sequence.
constexpr auto PLAIN = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[static_cast<size_t>(c)] = c != '"' && c != '\\';
  return plain;
}();

int hex_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

void append_utf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The tokens of the text, one at a time. Its count of lines and columns, and
// the "last read" of an error (the bytes read since the last text or number
// began), are those of nlohmann's lexer, so that an error names the
// place and the bytes it always named.
class Lexer {
 public:
  Lexer(const JsonSource& source, size_t piece) : source_(source), buffer_(piece) {
    next_ = end_ = buffer_.data();
  }

  Token scan() {
    if (!bom_checked_) {
      bom_checked_ = true;
      if (peek() == 0xEF && !(get() == 0xEF && get() == 0xBB && get() == 0xBF)) {
        error_ = "invalid BOM; must be 0xEF 0xBB 0xBF if given";
        return Token::parse_error;
      }
    }
    // The blanks of the piece at once, then the token's first byte.
    while (next_ < end_ || refill()) {
      const char blank = *next_;
      if (blank != ' ' && blank != '\t' && blank != '\n' && blank != '\r') break;
      ++next_;
      if (blank == '\n') new_line();
    }
    const int c = get();
    switch (c) {
      case '[': return Token::begin_array;
      case ']': return Token::end_array;
      case '{': return Token::begin_object;
      case '}': return Token::end_object;
      case ':': return Token::name_separator;
      case ',': return Token::value_separator;
      case 't': return scan_literal("true", Token::literal_true);
      case 'f': return scan_literal("false", Token::literal_false);
      case 'n': return scan_literal("null", Token::literal_null);
      case '"': return scan_string();
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9': return scan_number(c);
      case '\0':
      case END: return Token::end_of_input;
      default: error_ = "invalid literal"; return Token::parse_error;
    }
  }

  // The value of the token just scanned (a text's until the next token).
  std::string_view text() const { return text_view_; }
  unsigned long long unsigned_value() const { return unsigned_; }
  long long integer_value() const { return integer_; }
  double float_value() const { return float_; }
  // Why the token is a parse error.
  const char* error() const { return error_; }

  // Keeps the text from the byte just read (a '{' or '['), for captured().
  void start_capture() {
    capture_.clear();
    capture_start_ = next_ - 1;
    capturing_ = true;
  }
  // The text kept since start_capture, to the byte just read; the capture ends.
  std::string_view captured() {
    capturing_ = false;
    if (capture_.empty()) return std::string_view(capture_start_, static_cast<size_t>(next_ - capture_start_));
    capture_.append(capture_start_, next_);
    return capture_;
  }

  // The bytes read since the last text or number began, control
  // characters shown as <U+001F>.
  std::string last_read() const {
    const std::string raw = token_text();
    std::string out;
    for (const char c : raw) {
      if (static_cast<unsigned char>(c) <= 0x1F) {
        char code[9];
        std::snprintf(code, sizeof code, "<U+%.4X>", static_cast<unsigned>(static_cast<unsigned char>(c)));
        out += code;
      } else {
        out += c;
      }
    }
    return out;
  }

  // " at line 3, column 23": the line counts from 1, the column is the bytes
  // read of the line (the end of the text counts as one).
  std::string position() const {
    const uint64_t column = consumed() - line_start_ + (end_read_ ? 1 : 0);
    return " at line " + std::to_string(lines_ + 1) + ", column " + std::to_string(column);
  }

 private:
  static constexpr int END = -1;

  // The next byte, not yet taken, or END.
  int peek() {
    if (next_ == end_ && !refill()) return END;
    return static_cast<unsigned char>(*next_);
  }
  // Takes the next byte, or END.
  int get() {
    if (next_ == end_ && !refill()) {
      end_read_ = true;
      return END;
    }
    const int c = static_cast<unsigned char>(*next_++);
    if (c == '\n') new_line();
    return c;
  }
  void new_line() {
    ++lines_;
    line_start_ = consumed();
  }
  uint64_t consumed() const { return base_ + static_cast<uint64_t>(next_ - buffer_.data()); }

  bool refill() {
    if (done_) return false;
    // The bytes of the token at hand stay for its error.
    if (raw_start_ != nullptr) raw_.append(raw_start_, end_);
    if (capturing_) capture_.append(capture_start_, end_);
    base_ += static_cast<uint64_t>(end_ - buffer_.data());
    const int64_t got = source_(buffer_.data(), buffer_.size());
    next_ = end_ = raw_start_ = capture_start_ = buffer_.data();
    if (got <= 0) {
      done_ = true;
      return false;
    }
    end_ = next_ + got;
    return true;
  }

  // The bytes read since the last text or number began.
  std::string token_text() const {
    std::string raw = raw_;
    if (raw_start_ != nullptr) raw.append(raw_start_, next_);
    return raw;
  }

  // A text or number begins with the byte just taken.
  void start_token() {
    raw_.clear();
    raw_start_ = next_ - 1;
  }

  // (A literal, unlike a text or a number, leaves what was read before it in
  // the "last read" of its error.)
  Token scan_literal(const char* literal, Token token) {
    for (const char* rest = literal + 1; *rest != '\0'; ++rest) {
      if (get() != *rest) {
        error_ = "invalid literal";
        return Token::parse_error;
      }
    }
    return token;
  }

  Token scan_string() {
    start_token();
    // A text of plain bytes within the piece, the most of any document's,
    // is handed on where it lies.
    const char* plain = next_;
    while (plain < end_ && PLAIN[static_cast<unsigned char>(*plain)]) ++plain;
    if (plain < end_ && *plain == '"') {
      text_view_ = std::string_view(next_, static_cast<size_t>(plain - next_));
      next_ = plain + 1;
      return Token::string;
    }
    text_.clear();
    while (true) {
      // The plain bytes of the piece at once.
      plain = next_;
      while (plain < end_ && PLAIN[static_cast<unsigned char>(*plain)]) ++plain;
      text_.append(next_, plain);
      next_ = plain;
      // The end of the piece: the text goes on in the next.
      if (next_ == end_ && peek() != END) continue;
      const int c = get();
      if (c == '"') {
        text_view_ = text_;
        return Token::string;
      }
      if (c == END) {
        error_ = "invalid string: missing closing quote";
        return Token::parse_error;
      }
      if (c == '\\') {
        if (!escape()) return Token::parse_error;
      } else if (c < 0x20) {
        control_error(c);
        return Token::parse_error;
      } else if (c >= 0x80) {
        if (!utf8_sequence(c)) return Token::parse_error;
      }
    }
  }

  void control_error(int c) {
    const char name = short_escape(c);
    char code[8];
    std::snprintf(code, sizeof code, "%.4X", static_cast<unsigned>(c));
    control_message_ = std::string("invalid string: control character U+") + code + " (" + CONTROL_NAMES[c] +
                       ") must be escaped to \\u" + code;
    if (name != 0) control_message_ += std::string(" or \\") + name;
    error_ = control_message_.c_str();
  }

  // The escape after a backslash, into the text.
  bool escape() {
    const int c = get();
    switch (c) {
      case '"': text_ += '"'; return true;
      case '\\': text_ += '\\'; return true;
      case '/': text_ += '/'; return true;
      case 'b': text_ += '\b'; return true;
      case 'f': text_ += '\f'; return true;
      case 'n': text_ += '\n'; return true;
      case 'r': text_ += '\r'; return true;
      case 't': text_ += '\t'; return true;
      case 'u': break;
      default: error_ = "invalid string: forbidden character after backslash"; return false;
    }
    int32_t code = code_unit();
    if (code < 0) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      // A character beyond the first 65536 comes as a pair of surrogates.
      if (!(get() == '\\' && get() == 'u')) {
        error_ = "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF";
        return false;
      }
      const int32_t low = code_unit();
      if (low < 0) return false;
      if (low < 0xDC00 || low > 0xDFFF) {
        error_ = "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF";
        return false;
      }
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
      error_ = "invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF";
      return false;
    }
    append_utf8(text_, static_cast<uint32_t>(code));
    return true;
  }

  // The four hex digits after \u, or -1 after the error.
  int32_t code_unit() {
    int32_t code = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_digit(get());
      if (digit < 0) {
        error_ = "invalid string: '\\u' must be followed by 4 hex digits";
        return -1;
      }
      code = code * 16 + digit;
    }
    return code;
  }

  // A character of two to four bytes whose first is `lead`, checked to be
  // well-formed UTF-8 (no overlong form, no surrogate, nothing past U+10FFFF).
  bool utf8_sequence(int lead) {
    text_ += static_cast<char>(lead);
    int low = 0x80;
    int high = 0xBF;
    int rest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      rest = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      rest = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      rest = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      error_ = "invalid string: ill-formed UTF-8 byte";
      return false;
    }
    for (int i = 0; i < rest; ++i) {
      const int c = get();
      if (c < low || c > high) {
        error_ = "invalid string: ill-formed UTF-8 byte";
        return false;
      }
      text_ += static_cast<char>(c);
      low = 0x80;
      high = 0xBF;
    }
    return true;
  }

  // The digits that follow, into the number's value while it fits.
  void take_digits() {
    do {
      while (next_ < end_ && is_digit(*next_)) take_digit(*next_++);
    } while (next_ == end_ && refill());
  }
  void skip_digits() {
    do {
      while (next_ < end_ && is_digit(*next_)) ++next_;
    } while (next_ == end_ && refill());
  }
  void take_digit(int c) {
    const unsigned digit = static_cast<unsigned>(c - '0');
    if (magnitude_ > (UINT64_MAX - digit) / 10) fits_ = false;
    magnitude_ = magnitude_ * 10 + digit;
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, the byte after it left.
  Token scan_number(int first) {
    start_token();
    magnitude_ = 0;
    fits_ = true;
    bool whole = true;
    const bool negative = first == '-';
    if (negative) {
      first = get();
      if (!is_digit(first)) {
        error_ = "invalid number; expected digit after '-'";
        return Token::parse_error;
      }
    }
    take_digit(first);
    if (first != '0') take_digits();
    if (peek() == '.') {
      whole = false;
      get();
      if (!is_digit(get())) {
        error_ = "invalid number; expected digit after '.'";
        return Token::parse_error;
      }
      skip_digits();
    }
    if (peek() == 'e' || peek() == 'E') {
      whole = false;
      get();
      int c = get();
      if (c == '+' || c == '-') {
        c = get();
        if (!is_digit(c)) {
          error_ = "invalid number; expected digit after exponent sign";
          return Token::parse_error;
        }
      } else if (!is_digit(c)) {
        error_ = "invalid number; expected '+', '-', or digit after exponent";
        return Token::parse_error;
      }
      skip_digits();
    }
    // Whole numbers are read as 64-bit integers; one too large for them is
    // read as a float, as the fraction would be.
    if (whole && fits_) {
      if (!negative) {
        unsigned_ = magnitude_;
        return Token::number_unsigned;
      }
      if (magnitude_ <= uint64_t{1} << 63) {
        integer_ = magnitude_ == uint64_t{1} << 63 ? INT64_MIN : -static_cast<long long>(magnitude_);
        return Token::number_integer;
      }
    }
    float_ = std::strtod(token_text().c_str(), nullptr);
    return Token::number_float;
  }

  JsonSource source_;  // a copy: the reader may outlive the caller's function object
  std::vector<char> buffer_;
  const char* next_ = nullptr;
  const char* end_ = nullptr;
  uint64_t base_ = 0;  // the bytes of the pieces before this one
  bool done_ = false;
  bool bom_checked_ = false;
  uint64_t lines_ = 0;
  uint64_t line_start_ = 0;
  bool end_read_ = false;
  std::string raw_;  // the bytes of earlier pieces since the last token began
  const char* raw_start_ = nullptr;
  std::string text_;  // a text with escapes, or across pieces
  std::string_view text_view_;
  uint64_t magnitude_ = 0;  // a whole number's digits, while they fit
  bool fits_ = true;
  unsigned long long unsigned_ = 0;
  long long integer_ = 0;
  double float_ = 0;
  const char* error_ = "";
  std::string control_message_;
  bool capturing_ = false;
  std::string capture_;  // the captured bytes of earlier pieces
  const char* capture_start_ = nullptr;
};

// The grammar over the tokens, without recursion: a stack of the open
// arrays and objects.
class Parser {
 public:
  Parser(const JsonSource& source, size_t piece) : lexer_(source, piece) {}

  Lexer& lexer() { return lexer_; }

  bool parse(JsonEvents& events, std::string& error) {
    events_ = &events;
    error_ = &error;
    // Each pass holds a token that begins a value.
    Token token = lexer_.scan();
    while (true) {
      switch (token) {
        case Token::begin_object:
          events_->start_object();
          token = lexer_.scan();
          if (token == Token::end_object) {
            events_->end_object();
            break;
          }
          if (!member_key(token)) return false;
          open_.push_back(false);
          token = lexer_.scan();
          continue;
        case Token::begin_array:
          events_->start_array();
          token = lexer_.scan();
          if (token == Token::end_array) {
            events_->end_array();
            break;
          }
          open_.push_back(true);
          continue;
        case Token::number_float:
          if (!std::isfinite(lexer_.float_value())) {
            *error_ = "number overflow parsing '" + lexer_.last_read() + "'";
            return false;
          }
          events_->floating(lexer_.float_value());
          break;
        case Token::literal_false: events_->boolean(false); break;
        case Token::literal_null: events_->null(); break;
        case Token::literal_true: events_->boolean(true); break;
        case Token::number_integer: events_->integer(lexer_.integer_value()); break;
        case Token::number_unsigned: events_->unsigned_integer(lexer_.unsigned_value()); break;
        case Token::string: events_->string(lexer_.text()); break;
        case Token::parse_error: return fail(token, Token::uninitialized, "value");
        default: return fail(token, Token::literal_or_value, "value");
      }
      // A value is complete: what follows it in the arrays and objects it closes.
      while (true) {
        if (open_.empty()) {
          token = lexer_.scan();
          if (token != Token::end_of_input) return fail(token, Token::end_of_input, "value");
          return true;
        }
        token = lexer_.scan();
        if (open_.back()) {
          if (token == Token::value_separator) {
            token = lexer_.scan();
            break;
          }
          if (token != Token::end_array) return fail(token, Token::end_array, "array");
          events_->end_array();
        } else {
          if (token == Token::value_separator) {
            if (!member_key(lexer_.scan())) return false;
            token = lexer_.scan();
            break;
          }
          if (token != Token::end_object) return fail(token, Token::end_object, "object");
          events_->end_object();
        }
        open_.pop_back();
      }
    }
  }

 private:
  // A member's key and the colon after it.
  bool member_key(Token token) {
    if (token != Token::string) return fail(token, Token::string, "object key");
    events_->key(lexer_.text());
    const Token separator = lexer_.scan();
    if (separator != Token::name_separator) return fail(separator, Token::name_separator, "object separator");
    return true;
  }

  bool fail(Token found, Token expected, const char* context) {
    *error_ = "parse error" + lexer_.position() + ": syntax error while parsing " + context + " - ";
    if (found == Token::parse_error)
      *error_ += std::string(lexer_.error()) + "; last read: '" + lexer_.last_read() + "'";
    else
      *error_ += std::string("unexpected ") + token_name(found);
    if (expected != Token::uninitialized) *error_ += std::string("; expected ") + token_name(expected);
    return false;
  }

  Lexer lexer_;
  JsonEvents* events_ = nullptr;
  std::string* error_ = nullptr;
  std::vector<char> open_;  // true: an array
};

}  // namespace

struct JsonReader::Parts {
  Parts(const JsonSource& source, size_t piece) : parser(source, piece) {}
  Parser parser;
};

JsonReader::JsonReader(const JsonSource& source, size_t piece) : parts_(std::make_unique<Parts>(source, piece)) {}
JsonReader::~JsonReader() = default;

bool JsonReader::read(JsonEvents& events, std::string& error) { return parts_->parser.parse(events, error); }
void JsonReader::start_capture() { parts_->parser.lexer().start_capture(); }
std::string_view JsonReader::captured() { return parts_->parser.lexer().captured(); }

bool read_json(const JsonSource& source, size_t piece, JsonEvents& events, std::string& error) {
  JsonReader reader(source, piece);
  return reader.read(events, error);
}
