// How check config writes a finding: a line, or an object of the JSON document.
#include "checks/config_findings.h"

#include "base/message.h"
#include "text/code_page.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

// Borrowed, not owned: the caller sets it back to null before the list is destroyed.
JsonList* findings_json = nullptr;

}  // namespace

void set_findings_json(JsonList* json) { findings_json = json; }

std::string finding_text(std::string_view file_text) {
  return findings_json != nullptr ? utf8_text(file_text) : shown_text(file_text);
}

void report_finding(const FindingPlace& place, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string line = formatted_v(format, args);
  va_end(args);
  if (findings_json == nullptr) {
    // The finished line may hold a percent sign from a file text, so it is never the format.
    out_line("%s", line.c_str());
    return;
  }
  JsonObject finding;
  finding["record"] = place.record;
  // NO_POSITION becomes a JSON null, not the number 4294967295.
  finding["position"] = place.position == NO_POSITION ? JsonObject(nullptr) : JsonObject(place.position);
  if (place.key != nullptr) finding[place.key] = utf8_text(place.value);
  // Added as it is: callers already passed its file texts through finding_text, while place.value
  // arrives raw.
  finding["message"] = line;
  findings_json->add(finding);
}
