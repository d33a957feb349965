// The JSON document of a report, written piece by piece into standard output.
#include "text/json_report.h"

#include "base/message.h"

#include <string>

namespace {

bool json_mode = false;

}  // namespace

void set_json_reports(bool on) { json_mode = on; }
bool json_reports() { return json_mode; }

JsonList::JsonList() : active_(json_mode) {}

JsonList::~JsonList() {
  if (!active_) return;
  out_append(empty_ ? "[]\n" : "\n]\n");
}

void JsonList::add(const JsonObject& item) {
  out_append(empty_ ? "[\n" : ",\n");
  empty_ = false;
  // Every text was converted to UTF-8 before it got here; the replacing
  // handler only keeps a stray byte from ending the run.
  out_append(item.dump(-1, ' ', false, JsonObject::error_handler_t::replace));
}
