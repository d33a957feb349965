// The break handler: a sysop's Ctrl-C (or a kill) must not leave FastEcho's busy
// semaphore behind, or the tosser would wait for a run that no longer exists.
#include "front/break_handler.h"

#include "base/exit_codes.h"
#include "base/message.h"
#include "platform/platform.h"
#include "store/config_store.h"

void on_break() {
  // Only signal-safe calls: the signal may have cut into stdio or malloc.
  static constexpr char MESSAGE[] = "\nProgram terminated\n";
  // What the command printed before the break is still shown, then the message.
  flush_output_on_break();
  platform::raw_write_stdout(MESSAGE, sizeof MESSAGE - 1);
  release_config_on_break();
  platform::raw_exit(EXIT_BREAK);
}
