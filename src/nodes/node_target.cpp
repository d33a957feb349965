// Finding the one node an editing command works on, as typed by the sysop.
#include "nodes/node_target.h"

#include "addr/address.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "nodes/node_lookup.h"
#include "store/config_store.h"
#include "store/node_layout.h"

int check_target_node(const char* node_text) {
  // Whether the text is one address does not depend on the main address, so a
  // mistyped node is refused without waiting for FastEcho's semaphore.
  FtnAddress address;
  if (parse_address(node_text, zero_address, address) != ParseResult::ok) {
    err_line("%s is not valid ftn-address!", node_text);
    return EXIT_REFUSED;
  }
  return 0;
}

int find_target_node(const char* node_text, const char* no_such_user, uint32_t& index) {
  FtnAddress address;
  parse_address(node_text, main_address(), address);
  const std::optional<uint32_t> found = find_node(address);
  if (!found) {
    err_line("%s", no_such_user);
    return EXIT_REFUSED;
  }
  index = *found;
  return 0;
}

std::string node_address_text(uint32_t index) {
  char text[ADDRESS_TEXT_SIZE];
  format_address(read_address(node_record(index) + NODE_ADDRESS), text);
  return text;
}
