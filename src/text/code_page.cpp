// Conversions between the file's code page, the locale's character set and UTF-8.
#include "text/code_page.h"

#include "base/exit_codes.h"
#include "base/message.h"
#include "platform/platform.h"

#include <algorithm>
#include <deque>
#include <utility>

namespace {

struct Conversions {
  const char* name = nullptr;                          // the code page as named
  platform::CharsetConverter* to_locale = nullptr;     // file -> terminal
  platform::CharsetConverter* from_locale = nullptr;   // typed -> file
  platform::CharsetConverter* to_utf8 = nullptr;       // file -> JSON
  platform::CharsetConverter* from_utf8 = nullptr;     // JSON -> file
  bool ascii_as_is = false;                            // from_utf8 keeps the ASCII bytes as they are
  std::deque<std::string> typed;                       // converted arguments, kept for the run
};
Conversions conversions;

// The code page of the JSON reports when none is named: FastEcho's own.
constexpr char DEFAULT_CODE_PAGE[] = "CP437";

// Converts `text` into `out`. Where the input has no form in the target set,
// stuck(in, in_left, out) decides: it returns false to stop (the result is
// then false), or steps past the input after appending what stands for it.
template <typename Stuck>
bool convert_with(platform::CharsetConverter* converter, std::string_view text, std::string& out, Stuck stuck) {
  const char* in = text.data();
  size_t in_left = text.size();
  char buffer[256];
  while (in_left > 0) {
    char* at = buffer;
    size_t room = sizeof buffer;
    const int error = platform::convert_charset(converter, in, in_left, at, room);
    out.append(buffer, static_cast<size_t>(at - buffer));
    if (error == 0 || platform::is_output_full_error(error)) continue;
    if (!stuck(in, in_left, out)) return false;
  }
  return true;
}

// Converts `text` with '?' in place of each byte that has no form in the
// target set: a report shows every record, whatever its bytes. The code pages
// are single-byte, so one byte is one character.
void convert_lossy(platform::CharsetConverter* converter, std::string_view text, std::string& out) {
  convert_with(converter, text, out, [](const char*& in, size_t& in_left, std::string& shown) {
    shown += '?';
    ++in;
    --in_left;
    return true;
  });
}

// A text of the file may hold any byte: a damaged or hostile record can carry
// a newline that would start a line of its own in a report, or an escape that
// a terminal would take as a command. Such bytes (the C0 controls and DEL) are
// shown as '?'; the bytes from 0x80 up are the code page's letters.
constexpr bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// True when `text` holds a control byte. Written without an early exit and
// with a word-sized accumulator, so that the compiler checks sixteen bytes at
// a time: most texts have none, and a report asks this of every text.
bool has_control(std::string_view text) {
  unsigned found = 0;
  for (const char c : text) found |= static_cast<unsigned>(is_control(static_cast<unsigned char>(c)));
  return found != 0;
}

// Appends `text` with '?' for each control byte.
void append_without_controls(std::string& out, std::string_view text) {
  const size_t at = out.size();
  out += text;
  for (size_t i = at; i < out.size(); ++i)
    if (is_control(static_cast<unsigned char>(out[i]))) out[i] = '?';
}

// The text of the file as it is shown: without its control bytes, converted
// into the locale's character set when a code page is named.
void append_shown_form(std::string& out, std::string_view file_text) {
  if (conversions.to_locale == nullptr) {
    append_without_controls(out, file_text);
    return;
  }
  if (!has_control(file_text)) {
    convert_lossy(conversions.to_locale, file_text, out);
    return;
  }
  std::string plain;
  append_without_controls(plain, file_text);
  convert_lossy(conversions.to_locale, plain, out);
}

}  // namespace

int set_file_charset(const char* name) {
  const std::string locale = platform::locale_charset();
  // The code page alone first: a misspelt name is the likely fault, and it is
  // the one to name.
  platform::CharsetConverter* probe = platform::open_charset_converter("UTF-8", name);
  if (probe == nullptr) {
    err_line("Unknown character set %s!", name);
    return EXIT_REFUSED;
  }
  platform::close_charset_converter(probe);
  conversions.to_locale = platform::open_charset_converter(locale.c_str(), name);
  conversions.from_locale = platform::open_charset_converter(name, locale.c_str());
  if (conversions.to_locale == nullptr || conversions.from_locale == nullptr) {
    err_line("Can't convert between %s and the locale's character set %s!", name, locale.c_str());
    return EXIT_REFUSED;
  }
  conversions.name = name;
  return 0;
}


void append_shown(std::string& out, std::string_view file_text) { append_shown_form(out, file_text); }

std::string shown_text(std::string_view file_text) {
  std::string out;
  append_shown_form(out, file_text);
  return out;
}

std::string_view shown_view(std::string_view file_text, std::string& converted) {
  if (conversions.to_locale == nullptr && !has_control(file_text)) return file_text;
  converted.clear();
  append_shown_form(converted, file_text);
  return converted;
}

void out_shown(std::string_view file_text) {
  if (conversions.to_locale == nullptr && !has_control(file_text))
    out_append(file_text);
  else
    out_append(shown_text(file_text));
}

std::string typed_text_shown(std::string_view typed_text) {
  std::string out;
  if (conversions.to_locale == nullptr)
    out = typed_text;
  else
    convert_lossy(conversions.to_locale, typed_text, out);
  return out;
}

int utf8_ready() {
  if (conversions.to_utf8 != nullptr) return 0;
  const char* name = conversions.name != nullptr ? conversions.name : DEFAULT_CODE_PAGE;
  conversions.to_utf8 = platform::open_charset_converter("UTF-8", name);
  if (conversions.to_utf8 != nullptr) return 0;
  err_line("Unknown character set %s!", name);
  return EXIT_REFUSED;
}

void append_utf8(std::string& out, std::string_view file_text) { convert_lossy(conversions.to_utf8, file_text, out); }

std::string utf8_text(std::string_view file_text) {
  std::string out;
  append_utf8(out, file_text);
  return out;
}

int typed_for_file(char*& text, const char* what) {
  if (conversions.from_locale == nullptr) return 0;
  std::string converted;
  const bool whole = convert_with(conversions.from_locale, text, converted,
                                  [what](const char*& in, size_t& in_left, std::string&) {
    // Nothing is stored that FastEcho would show as another character: the
    // whole command is refused, naming the character as it was typed.
    const size_t length = platform::locale_char_length(in, in_left);
    if (length == 0) {
      err_line("The %s is not text in the locale's character set %s!", what, platform::locale_charset().c_str());
    } else {
      err_line("Can't write '%.*s' of the %s in code page %s!", static_cast<int>(length), in, what,
               conversions.name);
    }
    return false;
  });
  if (!whole) return EXIT_REFUSED;
  conversions.typed.push_back(std::move(converted));
  text = conversions.typed.back().data();
  return 0;
}

int utf8_round_trip_ready() {
  if (utf8_ready() != 0) return EXIT_REFUSED;
  if (conversions.from_utf8 != nullptr) return 0;
  const char* name = conversions.name != nullptr ? conversions.name : DEFAULT_CODE_PAGE;
  conversions.from_utf8 = platform::open_charset_converter(name, "UTF-8");
  if (conversions.from_utf8 == nullptr) {
    err_line("Unknown character set %s!", name);
    return EXIT_REFUSED;
  }
  // The code pages FastEcho's systems use keep ASCII as it is, and most texts
  // of a configuration are plain ASCII: those need no conversion. (A code
  // page that moves ASCII, EBCDIC say, has every text converted.)
  std::string ascii(128, '\0');
  for (size_t i = 0; i < ascii.size(); ++i) ascii[i] = static_cast<char>(i);
  std::string converted;
  conversions.ascii_as_is =
      convert_with(conversions.from_utf8, ascii, converted, [](const char*&, size_t&, std::string&) { return false; }) &&
      converted == ascii;
  return 0;
}

bool file_text_from_utf8(std::string_view utf8, std::string& out) {
  if (conversions.ascii_as_is &&
      std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    out.assign(utf8);
    return true;
  }
  out.clear();
  return convert_with(conversions.from_utf8, utf8, out,
                      [](const char*&, size_t&, std::string&) { return false; });
}
