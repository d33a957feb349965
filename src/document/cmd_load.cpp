// load: builds the configuration from a JSON document that dump wrote (and
// the sysop or a script changed), checked as a whole before anything is
// written, and saves it as every edit saves.
#include "document/document.h"
#include "document/document_commands.h"

#include "base/exit_codes.h"
#include "base/message.h"
#include "platform/platform.h"

#include <string>

namespace {

LoadedDocument loaded;
std::string loaded_name;  // the document in messages: its path, or "standard input"

// The document is read and checked before the configuration is opened: a
// document with a mistake never waits for FastEcho, and a slow producer on
// standard input never keeps FastEcho's semaphore held.
int check(CommandWords& words) {
  const std::string word = words.words[0];
  const bool from_stdin = word == "-";
  loaded_name = from_stdin ? "standard input" : word;
  const int fd = from_stdin ? 0 : platform::open_read_only(word.c_str());
  if (fd < 0) {
    err_sys(platform::last_error(), "Can't open %s", word.c_str());
    return EXIT_REFUSED;
  }
  const int result = read_document(fd, loaded_name, loaded);
  if (!from_stdin) platform::close_file(fd);
  return result;
}

int run(CommandWords&, ConfigSession& session) {
  return put_document_in_place(loaded, loaded_name, "dump it again and make the change there", session);
}

}  // namespace

constexpr CommandRow LOAD_COMMAND = {
    "load", nullptr, 1, 1, 1, Access::edit, "tarvik load <file> | -", UsageBlock::later, "a JSON document (or -)",
    NO_MASKS, check, run,
};
