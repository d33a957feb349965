#pragma once

#include <cstdint>
#include <string_view>

// One helper per kind of message. Each fixes the stream and the line ending, so
// commands never write a newline or choose a stream themselves. Format strings are
// literals; text typed by the user or read from the file is only ever an argument.
// The formats are checked as C99's (gnu_printf), which the program's printf is
// on every host, the Windows build's included.

// A line on standard output (reports, per-item results, "No changes made"): the
// formatted text and a newline.
void out_line(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

// Pieces of report lines appended straight into standard output's buffer, with
// no format to interpret: a report of tens of thousands of records spends its
// time here. They write nothing of their own (no newline), and fail as the
// other output does: a failed write is reported once by flush_output.
void out_append(std::string_view text);
void out_char(char c);
void out_unsigned(uint32_t value);
void out_signed(int32_t value);

// A line on standard error (warnings and errors): the formatted text and a newline.
void err_line(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

// A failed system call on standard error: the formatted text, ": ", the system's
// text for error_code, "!" and a newline.
void err_sys(int error_code, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));

// Writes out what standard output holds in its buffer; called before the process
// ends and before anything that may wait for a long time.
void flush_output();

// The same for the break handler: only signal-safe calls. A line that was being
// formatted when the signal came is not written; every line before it is.
void flush_output_on_break();

// True once writing to standard output failed for another reason than a reader
// that went away; the failure has been reported on standard error by
// flush_output, and the run must end with a failing exit code.
bool output_failed();
