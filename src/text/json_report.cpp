// The JSON document of a report, written piece by piece into standard output.
#include "text/json_report.h"

#include "base/message.h"

#include <string>

namespace {

bool json_mode = false;

}  // namespace

void set_json_reports(bool on) { json_mode = on; }
bool json_reports() { return json_mode; }

JsonList::JsonList(const char* key) : active_(json_mode), key_(key) {}

namespace {

// Every text was converted to UTF-8 before it got here; the replacing handler
// only keeps a stray byte from ending the run.
std::string dumped(const JsonObject& value) { return value.dump(-1, ' ', false, JsonObject::error_handler_t::replace); }

// The document up to its array's first element: "format" comes first, so a
// script reads the shape it is dealing with before anything else.
std::string document_head(const char* key) {
  return "{\"format\":" + std::to_string(JSON_FORMAT) + "," + dumped(JsonObject(key)) + ":[";
}

}  // namespace

JsonList::~JsonList() {
  if (!active_) return;
  out_append(empty_ ? document_head(key_) + "]}\n" : std::string("\n]}\n"));
}

void JsonList::next_element() {
  out_append(empty_ ? document_head(key_) + "\n" : std::string(",\n"));
  empty_ = false;
}

void JsonList::add(const JsonObject& item) {
  next_element();
  out_append(dumped(item));
}

void JsonList::add_with_list(const JsonObject& head, const char* key) {
  next_element();
  std::string text = dumped(head);
  text.pop_back();  // the object's closing brace: the list comes before it
  if (!head.empty()) text += ',';
  text += dumped(JsonObject(key));
  text += ":[";
  out_append(text);
  list_empty_ = true;
}

void JsonList::list_element(const JsonObject& element) {
  if (!list_empty_) out_char(',');
  list_empty_ = false;
  out_append(dumped(element));
}

void JsonList::end_list() { out_append("]}"); }
