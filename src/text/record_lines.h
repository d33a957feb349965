#pragma once

#include "base/message.h"
#include "text/code_page.h"

#include <cstddef>
#include <string>
#include <string_view>

// The lines of one record's report ("<label><value>" and a newline each), put
// together in one block and appended at once. Labels are literals, copied by a
// few fixed moves.
struct RecordLines {
  OutBlock block;
  std::string converted;  // a text field in the locale's character set

  template <size_t N>
  void field(const char (&label)[N], std::string_view value) {
    block.literal(label);
    block.text(value);
    block.ch('\n');
  }
  template <size_t N>
  void unsigned_field(const char (&label)[N], unsigned value) {
    block.literal(label);
    block.number(value);
    block.ch('\n');
  }
  template <size_t N>
  void signed_field(const char (&label)[N], int value) {
    block.literal(label);
    block.signed_number(value);
    block.ch('\n');
  }
  // "Yes" or "No".
  template <size_t N>
  void yes_no_field(const char (&label)[N], bool set) {
    block.literal(label);
    if (set)
      block.literal("Yes\n");
    else
      block.literal("No\n");
  }
  // A text field of the record, shown in the locale's character set.
  template <size_t N>
  void text_field(const char (&label)[N], std::string_view file_text) {
    field(label, shown_view(file_text, converted));
  }
};
