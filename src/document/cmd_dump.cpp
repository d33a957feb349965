// dump: the whole configuration as one JSON document, every byte of it, for
// version control, review and the text tools.
#include "document/document.h"
#include "document/document_commands.h"

#include "base/message.h"

namespace {

int run(CommandWords&, ConfigSession&) {
  return dump_configuration([](std::string_view text) { out_append(text); });
}

}  // namespace

constexpr CommandRow DUMP_COMMAND = {
    "dump", nullptr, 0, 0, 0, Access::report, "tarvik dump", UsageBlock::later, "", NO_MASKS, nullptr, run,
};
