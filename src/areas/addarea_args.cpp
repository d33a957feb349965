// The argument checks of addarea, and the message-base directories of a new area.
#include "areas/addarea_args.h"

#include "addr/groups.h"
#include "base/ascii.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "store/area_layout.h"
#include "store/host_path.h"
#include "text/code_page.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Cuts `text` to `max_chars`; true when it was longer.
bool cut_text(char* text, size_t max_chars) {
  if (std::strlen(text) <= max_chars) return false;
  text[max_chars] = '\0';
  return true;
}

// Why FastEcho or this tool could not use `name` as an area's name, or nullptr
// when it can: an area is named exactly by a mask of its own name, and a word
// that begins with "@" names a list of masks.
const char* name_fault(std::string_view name) {
  if (name.empty()) return "it is empty";
  if (name.front() == '@') return "it must not begin with '@'";
  for (char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte == 0x7F) return "blanks and control characters are not allowed";
    if (c == '*' || c == '?') return "'*' and '?' are wildcards";
  }
  return nullptr;
}

// A ".." would lead out of the directory that the path's drive maps to.
bool has_parent_component(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

int refuse_storage(const char* storage, const char* value) {
  err_line("Incorrect storage: \"%s%s%s\"", storage, value != nullptr ? " " : "",
           value != nullptr ? value : "");
  err_line("Valid values:");
  err_line("  Passthru");
  err_line("  HMB <board>");
  err_line("  MSG <path>");
  err_line("  JAM <path>");
  err_line("  SQUISH <path>");
  return EXIT_REFUSED;
}

// The number formed by the leading digits; a long run of digits stays above
// any board rather than wrapping round into the valid range.
unsigned leading_board(const char* text) {
  unsigned value = 0;
  for (; is_digit(*text); ++text) {
    value = value * 10 + static_cast<unsigned>(*text - '0');
    if (value > HMB_BOARD_MAX) return HMB_BOARD_MAX + 1;
  }
  return value;
}

// The storage word and its value: the kind of message base, its board or path.
int check_storage(char* storage, char* value, NewArea& area) {
  const bool has_value = value != nullptr && value[0] != '\0';
  if (equals_ignore_case(storage, "passthru")) {
    // A passthru area keeps no messages: a value after the word is not used.
    area.storage = STORAGE_PASSTHRU;
    return 0;
  }
  if (equals_ignore_case(storage, "HMB") || equals_ignore_case(storage, "QBBS")) {
    area.storage = STORAGE_HMB;
    if (!has_value) {
      area.choose_board = true;
      return 0;
    }
    if (!is_digit(value[0])) return refuse_storage(storage, value);
    const unsigned board = leading_board(value);
    if (board < HMB_BOARD_MIN || board > HMB_BOARD_MAX) {
      err_line("Bad HMB board value %s, must be 1..200", value);
      return EXIT_REFUSED;
    }
    area.board = static_cast<uint16_t>(board);
    return 0;
  }
  if (!has_value) return refuse_storage(storage, value);
  if (equals_ignore_case(storage, "JAM")) {
    area.storage = STORAGE_JAM;
  } else if (equals_ignore_case(storage, "MSG")) {
    area.storage = STORAGE_MSG;
  } else if (equals_ignore_case(storage, "SQUISH")) {
    area.storage = STORAGE_SQUISH;
  } else {
    return refuse_storage(storage, value);
  }
  if (std::strlen(value) > AREA_PATH_MAX_CHARS) {
    err_line("Path too long!");
    return EXIT_REFUSED;
  }
  if (has_parent_component(value)) {
    err_line("Incorrect path %s: \"..\" is not allowed!", value);
    return EXIT_REFUSED;
  }
  fold_upper(value);
  area.path = value;
  return 0;
}

}  // namespace

int check_addarea_args(char* name, char* description, char* group, char* type, char* storage,
                       char* storage_value, NewArea& area) {
  area = NewArea{};
  area.board = NO_BOARD;
  // The texts are checked and cut in the file's code page, where a character
  // is one byte.
  if (typed_for_file(name, "area name") != 0 || typed_for_file(description, "area description") != 0)
    return EXIT_REFUSED;

  if (const char* fault = name_fault(name)) {
    err_line("Incorrect area name '%s': %s!", typed_text_shown(name).c_str(), fault);
    return EXIT_REFUSED;
  }
  fold_upper(name);
  if (cut_text(name, AREA_NAME_MAX_CHARS))
    out_line("Area name truncated to %d chars", static_cast<int>(AREA_NAME_MAX_CHARS));
  area.name = name;
  if (cut_text(description, AREA_DESCRIPTION_MAX_CHARS))
    out_line("Area description truncated to %d chars", static_cast<int>(AREA_DESCRIPTION_MAX_CHARS));
  area.description = description;

  fold_upper(group);
  if (std::strlen(group) != 1) out_line("Area group must be a single character, I'll use '%c'", group[0]);
  const int index = group_index(group[0]);
  if (index == GROUP_INVALID) {
    err_line("Incorrect area group '%c'!", group[0]);
    return EXIT_REFUSED;
  }
  area.group = static_cast<uint8_t>(index);

  if (equals_ignore_case(type, "echomail")) {
    area.type = AREA_ECHOMAIL;
  } else if (equals_ignore_case(type, "local")) {
    area.type = AREA_LOCAL;
  } else if (equals_ignore_case(type, "netmail")) {
    area.type = AREA_NETMAIL;
  } else {
    err_line("Unknown area type %s", type);
    err_line("Type must be \"echomail\", \"netmail\" or \"local\"");
    return EXIT_REFUSED;
  }

  return check_storage(storage, storage_value, area);
}

void make_base_directories(const char* path, unsigned storage, MissingDirs missing) {
  // FastEcho keeps a MSG base as a directory of numbered files, a JAM or Squish
  // base as files named after the base inside a directory.
  std::string_view dir(path);
  if (storage == STORAGE_MSG) {
    if (!dir.empty() && dir.back() == '\\') dir.remove_suffix(1);
  } else {
    const size_t last = dir.rfind('\\');
    if (last != std::string_view::npos) dir = dir.substr(0, last);
  }
  if (dir.empty()) return;

  // The mapping creates every missing component on the way, reusing one that
  // exists in another letter case, as DOS would see it.
  std::string host_dir;
  std::string missing_variable;
  if (map_host_path(dir, missing, host_dir, missing_variable)) return;
  // The area is still added: the sysop can create the directory by hand.
  err_line("Can't create directory for %s: set %s to the directory of drive %c:", path,
           missing_variable.c_str(), missing_variable.empty() ? '?' : missing_variable.back());
}
