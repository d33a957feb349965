// The program's entry: from the command line to one command and its exit code.
#include "front/entry.h"

#include "args/mask_cursor.h"
#include "base/ascii.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "front/break_handler.h"
#include "front/dispatch.h"
#include "platform/platform.h"
#include "store/config_path.h"

#include <string>

namespace {

// A run that did not see all its masks (a list that could not be read) or
// could not show all its output did not do what it was asked, even when the
// command itself went well.
int finish(int result) {
  flush_output();
  if (result == EXIT_OK && (mask_lists_failed() || output_failed())) return EXIT_REFUSED;
  return result;
}

}  // namespace

int tarvik_main(int argc, char** argv) {
  // A command word alone, or nothing at all, is a request for help.
  if (argc < 3) {
    print_usage();
    return finish(EXIT_OK);
  }

  // fastecho.cfg lies beside the program, wherever the program was started from.
  std::string program_path;
  if (!platform::executable_path(program_path)) program_path = argv[0];
  // The program's path, like every path of the mail system, must fit 255
  // characters; so must the configuration's path made from it.
  if (program_path.size() > PATH_MAX_CHARS || !set_config_path_from_program(program_path)) {
    err_line("Program path too long: %s!", program_path.c_str());
    return finish(EXIT_REFUSED);
  }

  platform::install_break_handler(on_break);

  fold_lower(argv[1]);
  return finish(run_command(argc, argv));
}
