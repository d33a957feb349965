#pragma once

// Bounds the whole wait of this run for the busy semaphore and the editors'
// lock to `seconds`; without a call the waits are as they always were.
void set_wait_limit(unsigned seconds);

// The waits for the editors' lock and for FastEcho's semaphore share that one
// budget: a robot that allows a run so many seconds means the whole run, and a
// lock that took most of them leaves the semaphore the rest. A second of the
// budget is one of the waits' own seconds (the platform's sleep), so the budget
// is spent at the pace the waits keep.

// Whether a wait that has made `attempts` attempts may wait one second and try
// again: without a limit while fewer than `unlimited_attempts` were made, under
// one while the run's budget lasts, however many attempts that makes.
bool may_wait_again(int attempts, int unlimited_attempts);

// Waits one second of such a wait and counts it against the budget. Under a
// limit, at every full minute waited (both waits together), a line on standard
// error says how long the run has waited and how much longer it will wait at
// most, so that a log shows a run that is still alive.
void wait_one_second();
