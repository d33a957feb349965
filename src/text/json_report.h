#pragma once

#include <nlohmann/json.hpp>

// The JSON form of the reports (--json): one document on standard output, an
// array with one object per record the text report would show. Fields keep
// the order in which the text report shows them.
using JsonObject = nlohmann::ordered_json;

// Whether --json was given; set once by the front before the command runs.
void set_json_reports(bool on);
bool json_reports();

// The array of one report, written as its elements come, so that a report of
// thousands of records never holds them all: "[", one element a line, "]".
// Writes nothing at all when --json was not given; the destructor ends the
// document ("[]" when nothing was added).
class JsonList {
 public:
  JsonList();
  ~JsonList();
  JsonList(const JsonList&) = delete;
  JsonList& operator=(const JsonList&) = delete;

  // True in JSON mode: the report adds objects instead of printing lines.
  bool active() const { return active_; }
  void add(const JsonObject& item);

  // An element whose last field is a list of any length, written as it comes
  // rather than held: the fields of `head` (an object), then `key` with the
  // elements given to list_element, closed by end_list.
  void add_with_list(const JsonObject& head, const char* key);
  void list_element(const JsonObject& element);
  void end_list();

 private:
  void next_element();

  bool active_;
  bool empty_ = true;
  bool list_empty_ = true;
};
