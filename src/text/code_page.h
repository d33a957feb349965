#pragma once

#include <string>
#include <string_view>

// The code page of the file's texts. FastEcho keeps sysop names, area names,
// descriptions, paths and passwords in the DOS code page of the system (CP866
// in the Russian nets of zone 2, CP437 or CP850 elsewhere), one byte a
// character. Once a code page is named, texts from the file are shown in the
// character set of the user's locale and texts typed for the file are
// converted into the code page; without one, every byte passes as it is.

// Names the file's code page (as --charset or TARVIK_CHARSET give it) and
// prepares the conversions to and from the locale's character set. Returns 0,
// or 1 after "Unknown character set <name>!" or a message that the locale's
// set cannot be converted.
int set_file_charset(const char* name);

// A text of the file as the text reports and messages show it: '?' for each
// control byte (below 0x20, and 0x7F), so that no text of the file can start a
// line of its own or send a terminal an escape sequence; the other bytes
// converted into the locale's character set, with '?' for each byte that has
// no form there, or without a code page as they are.
void append_shown(std::string& out, std::string_view file_text);
std::string shown_text(std::string_view file_text);
// The same, appended straight to standard output (no copy without a code page
// when the text holds no control byte).
void out_shown(std::string_view file_text);
// The same as a view: the text itself without a code page when it holds no
// control byte, else its shown form, held in `converted` (which the view then
// points into).
std::string_view shown_view(std::string_view file_text, std::string& converted);

// A text typed for the file (as typed_for_file left it) shown back in a
// message: converted as a text of the file is, but with its control bytes as
// they were typed, since the message is about them.
std::string typed_text_shown(std::string_view typed_text);

// A text of the file in UTF-8, for the JSON reports: from the named code page,
// or from CP437 (FastEcho's own) when none was named. A byte without a form in
// Unicode becomes '?'; control bytes stay, for the JSON writer escapes them.
// utf8_ready() prepares the conversion; it returns 0, or 1 after "Unknown
// character set CP437!" on a host without it.
int utf8_ready();
void append_utf8(std::string& out, std::string_view file_text);
std::string utf8_text(std::string_view file_text);

// The way back, for the load of a JSON document: a text in UTF-8 into the
// code page (as utf8_ready's). utf8_round_trip_ready() prepares both
// directions; it returns 0, or 1 after "Unknown character set <name>!".
// file_text_from_utf8 returns false when the text is not UTF-8 or holds a
// character the code page lacks.
int utf8_round_trip_ready();
bool file_text_from_utf8(std::string_view utf8, std::string& out);

// Converts a text typed on the command line for the file (a sysop name, a
// password, an area's name or description) into the code page, in place: the
// pointer is set to the converted text, which lives until the run ends. `what`
// names the text in messages ("sysop name"). Returns 0, or 1 after a message
// naming the character that the code page cannot hold. Without a code page the
// text stays as typed.
int typed_for_file(char*& text, const char* what);
