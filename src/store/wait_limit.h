#pragma once

// Bounds the whole wait of this run for the busy semaphore and the editors'
// lock to `seconds`; without a call the waits are as they always were.
void set_wait_limit(unsigned seconds);
