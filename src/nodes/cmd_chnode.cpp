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
#include <string>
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

bool is_parameter(std::string_view name) {
  return name == "pwd" || name == "pktpwd" || name == "level" || name == "arcsize" || name == "attr" ||
         name == "groups";
}

bool is_number_parameter(std::string_view name) { return name == "level" || name == "arcsize"; }

// Every parameter and its value are checked before anything is loaded, and a
// word that would not be used refuses the whole command: an unknown name, a
// name without its value, a number that is none or does not fit the 16-bit
// field, attributes or groups with a letter that means nothing. A script's typo
// must not pass as "No changes made". Names are folded to lower case in place,
// and the passwords are converted into the file's code page. Returns 0, or 1
// after the message, which names the word.
int check_parameters(int count, char** args) {
  for (int i = 0; i < count; i += 2) {
    fold_lower(args[i]);
    const std::string_view name(args[i]);
    if (!is_parameter(name)) {
      err_line("Unknown parameter %s ignored", args[i]);
      return EXIT_REFUSED;
    }
    if (i + 1 == count) {
      err_line("Parameter %s ignored", args[i]);
      return EXIT_REFUSED;
    }
    // A password is cut and compared in the file's code page.
    if (name == "pwd" && typed_for_file(args[i + 1], "password") != 0) return EXIT_REFUSED;
    if (name == "pktpwd" && typed_for_file(args[i + 1], "packet password") != 0) return EXIT_REFUSED;
    const char* value = args[i + 1];
    if (is_number_parameter(name)) {
      // The number is the value's leading digits, as FastEcho's setup reads it.
      if (!is_digit(value[0])) {
        err_line("Incorrect %s value '%s' ignored", args[i], value);
        return EXIT_REFUSED;
      }
      if (!leading_number_u16(value)) {
        err_line("Incorrect %s value '%s', must be 0..65535!", args[i], value);
        return EXIT_REFUSED;
      }
    }
    int attribute = 0;
    int direct = 0;
    if (name == "attr" && parse_arc_attr(value, attribute, direct) != 0) {
      err_line("Unknown attributes '%s', attributes not changed", value);
      return EXIT_REFUSED;
    }
    if (name == "groups" && !parse_groups(value)) return EXIT_REFUSED;
  }
  return 0;
}

// A 16-bit number field: its value was checked before the load.
void set_number(uint8_t* field, const char* value, bool& changed) {
  const uint16_t number = leading_number_u16(value).value_or(0);
  if (get_u16(field) == number) return;
  put_u16(field, number);
  changed = true;
}

// Only the mail mode (bits 0-1) and the direct bit are ours; FastEcho keeps
// other options in the upper bits of the byte. The value was checked before
// the load.
void set_attributes(uint8_t* field, const char* value, bool& changed) {
  int attribute = 0;
  int direct = 0;
  parse_arc_attr(value, attribute, direct);
  const uint8_t ours = static_cast<uint8_t>(ARC_MODE_MASK | ARC_DIRECT);
  const uint8_t wanted = static_cast<uint8_t>(attribute | (direct ? ARC_DIRECT : 0));
  if ((field[0] & ours) == wanted) return;
  field[0] = static_cast<uint8_t>((field[0] & ~ours) | wanted);
  changed = true;
}

// The letters given are the groups whose bits are set in the record; they
// were checked before the load.
void set_groups(uint8_t* field, const char* value, bool& changed) {
  const GroupSet groups = parse_groups(value).value_or(GroupSet{});
  if (std::memcmp(field, groups.bytes, sizeof groups.bytes) == 0) return;
  std::memcpy(field, groups.bytes, sizeof groups.bytes);
  changed = true;
}


// The node is the first word, the parameters and their values the rest.
int check(CommandWords& words) {
  const int checked = check_parameters(words.count - 1, words.words + 1);
  if (checked != 0) return checked;
  return check_target_node(words.words[0]);
}

int run(CommandWords& words, ConfigSession&) {
  const int count = words.count - 1;
  char** args = words.words + 1;
  uint32_t index = 0;
  const int found = find_target_node(words.words[0], "No such user", index);
  if (found != 0) return found;
  // The parameters are applied to a copy, which replaces the record once
  // something changed.
  const uint8_t* stored = node_record(index);
  std::vector<uint8_t> copy(stored, stored + node_record_size());
  uint8_t* record = copy.data();

  bool changed = false;
  for (int i = 0; i + 1 < count; i += 2) {
    const std::string_view name(args[i]);
    char* value = args[i + 1];
    if (name == "pwd") {
      set_password(record + NODE_PASSWORD, value, "Password", changed);
    } else if (name == "pktpwd") {
      set_password(record + NODE_PKT_PASSWORD, value, "Pkt password", changed);
    } else if (name == "level") {
      set_number(record + NODE_SECURITY_LEVEL, value, changed);
    } else if (name == "arcsize") {
      set_number(record + NODE_ARC_SIZE, value, changed);
    } else if (name == "attr") {
      set_attributes(record + NODE_ARC_ATTR, value, changed);
    } else {
      set_groups(record + NODE_GROUPS, value, changed);
    }
  }

  if (!changed) {
    out_line("No changes made");
    return EXIT_OK;
  }
  uint8_t* changed_record = change_node(index);
  if (changed_record == nullptr) {
    err_line("Not enough memory!");
    return EXIT_REFUSED;
  }
  std::memcpy(changed_record, copy.data(), copy.size());
  return EXIT_OK;
}

}  // namespace

// "chnode <flags>" stays as the usage text has always read, although chnode
// takes a node before its parameters.
constexpr CommandRow CHNODE_COMMAND = {
    "chnode", nullptr, 2, ANY_COUNT, ANY_COUNT, Access::edit, "tarvik chnode <flags>", UsageBlock::original,
    "a node address and a parameter with its value", NO_MASKS, check, run,
};
