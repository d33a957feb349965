#pragma once

#include "store/edit_lock.h"

#include <cstdint>
#include <string>

// FastEcho's busy semaphore: the file FEBUSY.<TASK> in FastEcho's semaphore
// directory. FastEcho, its setup program and this tool never rewrite the
// configuration while another of them holds such a file.

// Takes the semaphore for an editing command, waiting up to 1200 seconds (or
// what is left of the run's wait limit) while another program holds one:
// "Fastecho busy, waiting..." (through `notice`), then once a line naming the
// file that blocks and its age; a run with no time left to wait names it in a
// "Fastecho busy: " line instead and gives up at once. The caller has
// closed the configuration file, so that the holder can replace it meanwhile,
// and opens it again afterwards. The own file holds "tarvik <pid> <host>".
// While this run holds the edit lock, a semaphore file that a dead run of this
// tool on this host left is removed (with a line saying so) instead of waited
// for. Returns 0 (held, or no semaphore directory configured), 244 (not
// obtained, or the file cannot be created for another reason than its
// existing: a missing or read-only directory), 1 (TASK or the semaphore path
// unusable), each after its message.
int take_busy_semaphore(const char* semaphore_dir, BusyNotice& notice);
// The same with a notice of its own.
int take_busy_semaphore(const char* semaphore_dir);

// What a dry run asks instead of taking the semaphore: whether the semaphore
// file could be made, without making it or waiting for anyone. Returns 0, or
// the exit code after the message that take_busy_semaphore would give for a
// path that cannot be built or a directory that is missing or read-only.
int probe_busy_semaphore(const char* semaphore_dir);

// True while this run holds its semaphore file.
bool semaphore_held();
// True from the moment this run built its semaphore path until it is released:
// release_config has work to do only then.
bool semaphore_path_set();
// Closes and deletes this run's semaphore file and forgets its path; a file that
// cannot be deleted is reported.
void release_semaphore();

// A file's age for the waiting line: "1 second", "119 seconds", then whole
// minutes from 2 minutes, hours from 2 hours and days from 2 days.
std::string age_text(int64_t seconds);

// Replaces every $[NAME] in `text` by the value of the environment variable
// NAME, or by nothing when it is not set. A "$[" without a closing "]" stays.
void expand_env_refs(std::string& text);
