#pragma once

#include <nlohmann/json.hpp>

// The JSON form of the reports (--json): one document on standard output, an
// object whose first key is "format" and whose second holds an array with one
// object per record the text report would show ("records"; "findings" for
// check config). Fields keep the order in which the text report shows them.
// A field "areas" is always a list of area names; a count of areas is
// "area_count".
using JsonObject = nlohmann::ordered_json;

// The shape of the documents: raised whenever a key is renamed, removed or
// changes its meaning, so that a script can tell a document it was not
// written for.
constexpr int JSON_FORMAT = 1;

// Whether --json was given; set once by the front before the command runs.
void set_json_reports(bool on);
bool json_reports();

// The document of one report, its array written as the elements come, so that
// a report of thousands of records never holds them all:
// '{"format":1,"<key>":[', one element a line, "]}". Writes nothing at all
// when --json was not given; the destructor ends the document (an empty array
// when nothing was added).
class JsonList {
 public:
  explicit JsonList(const char* key = "records");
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
  const char* key_;
  bool empty_ = true;
  bool list_empty_ = true;
};
