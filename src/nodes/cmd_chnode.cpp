// chnode: changes the passwords, security level, arcmail size and attributes, or groups of one node.
#include "nodes/node_commands.h"

#include "addr/groups.h"
#include "base/ascii.h"
#include "base/bytes.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "nodes/arc_attr.h"
#include "nodes/node_target.h"
#include "store/config_store.h"
#include "store/node_layout.h"
#include "text/code_page.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Cuts a password to what the 9-byte field holds, upper-cases it as FastEcho
// compares passwords, and stores it when it differs from the stored one.
void set_password(uint8_t* field, char* value, const char* label, bool& changed) {
  if (std::strlen(value) > PASSWORD_MAX_CHARS) {
    err_line("%s truncated to eight chars", label);
    value[PASSWORD_MAX_CHARS] = '\0';
  }
  fold_upper(value);
  if (field_text(field, PASSWORD_WIDTH) == std::string_view(value)) return;
  put_field_text(field, PASSWORD_WIDTH, value);
  changed = true;
}

// The parameters that take a value; any other name is skipped alone.
bool takes_value(std::string_view name) {
  return name == "pwd" || name == "pktpwd" || name == "level" || name == "arcsize" || name == "attr" ||
         name == "groups";
}

bool is_number_parameter(std::string_view name) { return name == "level" || name == "arcsize"; }

// The numbers for the 16-bit fields are checked before anything is loaded: a
// value above 65535 would be stored as some other number, so the whole command
// is refused. Names are folded to lower case in place, and the passwords are
// converted into the file's code page. Returns 0, or 1 after the message.
int check_number_values(int count, char** args) {
  int i = 0;
  while (i + 1 < count) {
    fold_lower(args[i]);
    const std::string_view name(args[i]);
    if (!takes_value(name)) {
      i += 1;
      continue;
    }
    // A password is cut and compared in the file's code page.
    if (name == "pwd" && typed_for_file(args[i + 1], "password") != 0) return EXIT_REFUSED;
    if (name == "pktpwd" && typed_for_file(args[i + 1], "packet password") != 0) return EXIT_REFUSED;
    const char* value = args[i + 1];
    if (is_number_parameter(name) && is_digit(value[0]) && !leading_number_u16(value)) {
      err_line("Incorrect %s value '%s', must be 0..65535!", args[i], value);
      return EXIT_REFUSED;
    }
    i += 2;
  }
  return 0;
}

// A 16-bit number field: the value must begin with a digit; its leading digits
// are the number (one above 65535 was refused before the load).
void set_number(uint8_t* field, const char* value, const char* name, bool& changed) {
  if (!is_digit(value[0])) {
    err_line("Incorrect %s value '%s' ignored", name, value);
    return;
  }
  const uint16_t number = leading_number_u16(value).value_or(0);
  if (get_u16(field) == number) return;
  put_u16(field, number);
  changed = true;
}

// Only the mail mode (bits 0-1) and the direct bit are ours; FastEcho keeps
// other options in the upper bits of the byte.
void set_attributes(uint8_t* field, const char* value, bool& changed) {
  int attribute = 0;
  int direct = 0;
  if (parse_arc_attr(value, attribute, direct) != 0) {
    err_line("Unknown attributes '%s', attributes not changed", value);
    return;
  }
  const uint8_t ours = static_cast<uint8_t>(ARC_MODE_MASK | ARC_DIRECT);
  const uint8_t wanted = static_cast<uint8_t>(attribute | (direct ? ARC_DIRECT : 0));
  if ((field[0] & ours) == wanted) return;
  field[0] = static_cast<uint8_t>((field[0] & ~ours) | wanted);
  changed = true;
}

// The letters given are the groups whose bits are set in the record.
void set_groups(uint8_t* field, const char* value, bool& changed) {
  const GroupSet groups = parse_groups(value);
  if (std::memcmp(field, groups.bytes, sizeof groups.bytes) == 0) return;
  std::memcpy(field, groups.bytes, sizeof groups.bytes);
  changed = true;
}

}  // namespace

int cmd_chnode(ConfigSession& session, char* node, int count, char** args) {
  const int checked = check_number_values(count, args);
  if (checked != 0) return checked;
  uint32_t index = 0;
  const int opened = open_target_node(session, node, "No such user", index);
  if (opened != 0) return opened;
  // The parameters are applied to a copy, which replaces the record once
  // something changed.
  const uint8_t* stored = node_record(index);
  std::vector<uint8_t> copy(stored, stored + node_record_size());
  uint8_t* record = copy.data();

  bool changed = false;
  int i = 0;
  while (i < count) {
    char* name = args[i];
    fold_lower(name);
    if (i == count - 1) {
      err_line("Parameter %s ignored", name);
      break;
    }
    char* value = args[i + 1];
    const std::string_view word(name);
    if (word == "pwd") {
      set_password(record + NODE_PASSWORD, value, "Password", changed);
    } else if (word == "pktpwd") {
      set_password(record + NODE_PKT_PASSWORD, value, "Pkt password", changed);
    } else if (word == "level") {
      set_number(record + NODE_SECURITY_LEVEL, value, "level", changed);
    } else if (word == "arcsize") {
      set_number(record + NODE_ARC_SIZE, value, "arcsize", changed);
    } else if (word == "attr") {
      set_attributes(record + NODE_ARC_ATTR, value, changed);
    } else if (word == "groups") {
      set_groups(record + NODE_GROUPS, value, changed);
    } else {
      // An unknown name takes no value: the next word is read as a name again.
      err_line("Unknown parameter %s ignored", name);
      i += 1;
      continue;
    }
    i += 2;
  }

  if (!changed) {
    out_line("No changes made");
    return EXIT_OK;
  }
  std::memcpy(change_node(index), copy.data(), copy.size());
  return EXIT_OK;
}
