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

}  // namespace

int cmd_addnode(ConfigSession& session, char* node, char* sysop, char* password, char* attributes, char* groups, char* security,
                char* pkt_password) {
  // Every argument is checked before the configuration is loaded, so a refused
  // argument never waits for FastEcho's semaphore. The texts are cut in the
  // file's code page, where a character is one byte.
  char no_pkt_password[] = "";
  if (pkt_password == nullptr) pkt_password = no_pkt_password;
  if (typed_for_file(sysop, "sysop name") != 0 || typed_for_file(password, "password") != 0 ||
      typed_for_file(pkt_password, "packet password") != 0)
    return EXIT_REFUSED;
  cut_to(sysop, SYSOP_NAME_MAX_CHARS, "Sysop name");
  fold_upper(password);
  cut_to(password, PASSWORD_MAX_CHARS, "Password");
  fold_upper(pkt_password);
  cut_to(pkt_password, PASSWORD_MAX_CHARS, "PKT password");

  int attribute = 0;
  int direct = 0;
  if (parse_arc_attr(attributes, attribute, direct) != 0) {
    err_line("Incorrect attributes '%s'!", attributes);
    return EXIT_REFUSED;
  }
  const std::optional<GroupSet> group_set = parse_groups(groups);
  if (!group_set) return EXIT_REFUSED;
  const std::optional<uint16_t> level = leading_number_u16(security);
  if (!is_digit(security[0]) || !level) {
    err_line("Incorrect security level %s!", security);
    return EXIT_REFUSED;
  }
  // Whether the text is one address does not depend on the main address: it is
  // checked now, and completed once the configuration is loaded.
  FtnAddress address;
  if (parse_address(node, zero_address, address) != ParseResult::ok) {
    err_line("%s is not valid FTN-address!", node);
    return EXIT_REFUSED;
  }

  const int opened = session.open();
  if (opened != 0) return opened;

  parse_address(node, main_address(), address);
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
  uint32_t existing = 0;
  if (find_node(address, existing) == 0) {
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
  put_field_text(record + NODE_PASSWORD, PASSWORD_WIDTH, password);
  put_u16(record + NODE_SECURITY_LEVEL, *level);
  std::memcpy(record + NODE_GROUPS, group_set->bytes, sizeof group_set->bytes);
  put_field_text(record + NODE_SYSOP_NAME, SYSOP_NAME_WIDTH, sysop);
  char text[ADDRESS_TEXT_SIZE];
  format_address(address, text);
  session.note_change("add node %s", text);
  return EXIT_OK;
}
