// addnode: appends a new node with its address, sysop, passwords, attributes, groups and level.
#include "nodes/node_commands.h"

#include "addr/address.h"
#include "addr/groups.h"
#include "base/ascii.h"
#include "base/bytes.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "nodes/arc_attr.h"
#include "nodes/node_lookup.h"
#include "store/config_store.h"
#include "store/node_layout.h"
#include "text/code_page.h"

#include <cstdint>
#include <cstring>
#include <optional>

namespace {

// Node records are counted in a 16-bit header field: a table of 65535 records
// cannot take another whatever the reserved capacity says.
constexpr uint32_t NODE_COUNT_LIMIT = 0xFFFF;

// Cuts `text` in place to `limit` characters, with the notice FastEcho's users
// know from the setup program. The notices go to standard output: the command
// goes on with the shortened text.
void cut_to(char* text, size_t limit, const char* label) {
  if (std::strlen(text) <= limit) return;
  out_line("%s truncated to %d chars", label, static_cast<int>(limit));
  text[limit] = '\0';
}

// The words: node, sysop, password, attributes, groups, security level, and
// the optional packet password.
enum Word { NODE, SYSOP, PASSWORD, ATTRIBUTES, GROUPS, SECURITY, PKT_PASSWORD };

// Every argument is checked before the configuration is loaded, so a refused
// argument never waits for FastEcho's semaphore. The texts are converted into
// the file's code page and cut there, in place, where a character is one byte.
int check(CommandWords& words) {
  char** word = words.words;
  if (typed_for_file(word[SYSOP], "sysop name") != 0 || typed_for_file(word[PASSWORD], "password") != 0 ||
      (words.at(PKT_PASSWORD) != nullptr && typed_for_file(word[PKT_PASSWORD], "packet password") != 0))
    return EXIT_REFUSED;
  cut_to(word[SYSOP], SYSOP_NAME_MAX_CHARS, "Sysop name");
  fold_upper(word[PASSWORD]);
  cut_to(word[PASSWORD], PASSWORD_MAX_CHARS, "Password");
  if (char* pkt_password = words.at(PKT_PASSWORD)) {
    fold_upper(pkt_password);
    cut_to(pkt_password, PASSWORD_MAX_CHARS, "PKT password");
  }

  int attribute = 0;
  int direct = 0;
  if (parse_arc_attr(word[ATTRIBUTES], attribute, direct) != 0) {
    err_line("Incorrect attributes '%s'!", word[ATTRIBUTES]);
    return EXIT_REFUSED;
  }
  if (!parse_groups(word[GROUPS])) return EXIT_REFUSED;
  const char* security = word[SECURITY];
  if (!is_digit(security[0]) || !leading_number_u16(security)) {
    err_line("Incorrect security level %s!", security);
    return EXIT_REFUSED;
  }
  // Whether the text is one address does not depend on the main address: it is
  // checked now, and completed once the configuration is loaded.
  FtnAddress address;
  if (parse_address(word[NODE], zero_address, address) != ParseResult::ok) {
    err_line("%s is not valid FTN-address!", word[NODE]);
    return EXIT_REFUSED;
  }
  return 0;
}

int run(CommandWords& words, ConfigSession&) {
  char** word = words.words;
  const char* pkt_password = words.at(PKT_PASSWORD) != nullptr ? word[PKT_PASSWORD] : "";
  int attribute = 0;
  int direct = 0;
  parse_arc_attr(word[ATTRIBUTES], attribute, direct);
  const GroupSet group_set = parse_groups(word[GROUPS]).value_or(GroupSet{});
  const uint16_t level = leading_number_u16(word[SECURITY]).value_or(0);
  FtnAddress address;
  parse_address(word[NODE], main_address(), address);
  const uint32_t count = node_count();
  // A damaged header may count more records than its maximum: appending then
  // would only go further past it.
  if (count >= max_node_count() || count >= NODE_COUNT_LIMIT) {
    err_line("Can't add node: max node count exceeded!");
    err_line("Use \"fesetup -R<n>,<a>\" to increase maximum node records");
    return EXIT_REFUSED;
  }
  // FastEcho uses the first record of an address only: a second one would
  // never get mail, and later edits would not reach it.
  if (find_node(address)) {
    char text[ADDRESS_TEXT_SIZE];
    format_address(address, text);
    err_line("Node %s already exists!", text);
    return EXIT_REFUSED;
  }
  uint8_t* record = append_node();
  if (record == nullptr) {
    err_line("Not enough memory!");
    return EXIT_REFUSED;
  }

  // The record comes zeroed: FastEcho reads zero as the main AKA, the first
  // packer, no arcmail size limit, active, and no subscriptions.
  write_address(record + NODE_ADDRESS, address);
  write_address(record + NODE_ARC_DEST, address);
  record[NODE_FLAGS] = NODE_ADDED_BY_TOOL;
  record[NODE_ARC_ATTR] = static_cast<uint8_t>(attribute | (direct ? ARC_DIRECT : 0));
  put_field_text(record + NODE_PKT_PASSWORD, PASSWORD_WIDTH, pkt_password);
  put_field_text(record + NODE_PASSWORD, PASSWORD_WIDTH, word[PASSWORD]);
  put_u16(record + NODE_SECURITY_LEVEL, level);
  std::memcpy(record + NODE_GROUPS, group_set.bytes, sizeof group_set.bytes);
  put_field_text(record + NODE_SYSOP_NAME, SYSOP_NAME_WIDTH, word[SYSOP]);
  return EXIT_OK;
}

}  // namespace

constexpr CommandRow ADDNODE_COMMAND = {
    "addnode", nullptr, 6, ANY_COUNT, 7, Access::edit,
    "tarvik addnode <node> <sysop> <passwd> <attrib> <groups> <security> [<pkt passwd>]", UsageBlock::original,
    "a node address, a sysop name, a password, attributes, groups and a security level", NO_MASKS, check, run,
};
