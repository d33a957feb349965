#pragma once

#include <string>

// Editing runs of this tool serialise on an advisory lock of the directory that
// holds fastecho.cfg, whatever FastEcho's semaphore setting. The kernel drops
// the lock when a run ends, however it ends, so a killed run leaves nothing
// that blocks. Only a run that holds it may treat a fastecho.new or one of this
// tool's FEBUSY files as left over.

// "Fastecho busy, waiting..." once per run: a run that waits first for the lock
// and then for FastEcho's semaphore says so once. say() also flushes standard
// output, since the wait may last minutes.
struct BusyNotice {
  bool said = false;
  void say();
};

// Takes the lock on `directory`, waiting like the busy semaphore (up to 1200
// attempts a second apart, or while the run's wait limit lasts; the busy line
// once, then a line saying what is waited for; with no time left to wait, one
// "Fastecho busy: " line saying so). Returns 0 when held, 244 after the message
// when not obtained. The time waited here counts against the semaphore's wait.
int take_edit_lock(const std::string& directory, BusyNotice& notice);
// True while this run holds the lock.
bool edit_lock_held();
// Lets the lock go; safe to call when it is not held.
void release_edit_lock();
