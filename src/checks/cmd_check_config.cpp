// check config: lists what in fastecho.cfg is inconsistent, before FastEcho trips over it.
#include "checks/check_commands.h"

#include "base/exit_codes.h"
#include "base/message.h"
#include "checks/config_findings.h"
#include "store/packer_blocks.h"

#include <vector>

namespace {

int run(CommandWords&, ConfigSession&) {
  // Before the document begins: a file that cannot be read gives none.
  std::vector<PackerBlockEntries> packers;
  const int walked = find_packer_blocks(packers);
  if (walked != 0) return walked;

  // In JSON mode the document's array is the list of findings, and its
  // length the count: the count's line would be no JSON.
  JsonList json("findings");
  set_findings_json(json.active() ? &json : nullptr);
  uint32_t found = check_header_and_blocks();
  found += check_nodes(packers);
  found += check_areas();
  set_findings_json(nullptr);
  if (json.active()) return found == 0 ? EXIT_OK : EXIT_FINDINGS;
  if (found == 1)
    out_line("1 problem found");
  else
    out_line("%u problems found", found);
  return found == 0 ? EXIT_OK : EXIT_FINDINGS;
}

}  // namespace

// A report: it reads only and takes no semaphore, so it also runs while
// FastEcho holds the file busy.
constexpr CommandRow CHECK_CONFIG_COMMAND = {
    "check", "config", 0, ANY_COUNT, 0, Access::report, "tarvik check config", UsageBlock::later, "", NO_MASKS, nullptr, run,
};
