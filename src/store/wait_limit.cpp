// How long this run may wait for FastEcho and the other editors.
#include "store/wait_limit.h"

#include "base/message.h"
#include "platform/platform.h"

namespace {

// A progress line once a minute of waiting.
constexpr unsigned PROGRESS_EVERY = 60;

bool limited = false;
// Under a limit: the seconds still to wait, and those waited so far.
unsigned seconds_left = 0;
unsigned seconds_waited = 0;

}  // namespace

void set_wait_limit(unsigned seconds) {
  limited = true;
  seconds_left = seconds;
  seconds_waited = 0;
}

bool may_wait_again(int attempts, int unlimited_attempts) {
  if (!limited) return attempts < unlimited_attempts;
  return seconds_left > 0;
}

void wait_one_second() {
  if (limited) {
    // Only before a second that is still waited: "at most 0 s more" right
    // before the run gives up would tell nothing.
    if (seconds_waited > 0 && seconds_waited % PROGRESS_EVERY == 0)
      err_line("Still waiting: %u s so far, at most %u s more", seconds_waited, seconds_left);
    --seconds_left;
    ++seconds_waited;
  }
  platform::sleep_one_second();
}
