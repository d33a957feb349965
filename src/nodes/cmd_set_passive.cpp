// disable / enable: makes one node passive (FastEcho sends it no mail) or active again.
#include "nodes/node_commands.h"

#include "base/exit_codes.h"
#include "base/message.h"
#include "nodes/node_target.h"
#include "store/config_store.h"
#include "store/node_layout.h"

#include <cstdint>

namespace {

int check(CommandWords& words) { return check_target_node(words.words[0]); }

int set_passive(CommandWords& words, bool passive) {
  const char* node = words.words[0];
  uint32_t index = 0;
  const int found = find_target_node(node, "No such user", index);
  if (found != 0) return found;

  const uint8_t wanted = passive ? NODE_PASSIVE : 0;
  const uint8_t flags = node_record(index)[NODE_FLAGS];
  if ((flags & NODE_PASSIVE) == wanted) {
    out_line("%s already %s", node, passive ? "passive" : "active");
    return EXIT_OK;
  }
  // Only the passive bit is ours; FastEcho keeps other node options in this byte.
  uint8_t* record = change_node(index);
  if (record == nullptr) {
    err_line("Not enough memory!");
    return EXIT_REFUSED;
  }
  record[NODE_FLAGS] = static_cast<uint8_t>((flags & ~NODE_PASSIVE) | wanted);
  return EXIT_OK;
}

int run_disable(CommandWords& words, ConfigSession&) { return set_passive(words, true); }
int run_enable(CommandWords& words, ConfigSession&) { return set_passive(words, false); }

}  // namespace

constexpr CommandRow DISABLE_COMMAND = {
    "disable", nullptr, 1, ANY_COUNT, 1, Access::edit, "tarvik disable <node>", UsageBlock::original,
    "a node address", NO_MASKS, check, run_disable,
};
constexpr CommandRow ENABLE_COMMAND = {
    "enable", nullptr, 1, ANY_COUNT, 1, Access::edit, "tarvik enable <node>", UsageBlock::original,
    "a node address", NO_MASKS, check, run_enable,
};
