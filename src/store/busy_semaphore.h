#pragma once

#include <string>

// FastEcho's busy semaphore: the file FEBUSY.<TASK> in FastEcho's semaphore
// directory. FastEcho, its setup program and this tool never rewrite the
// configuration while another of them holds such a file.

// Takes the semaphore for an editing command, waiting up to 1200 seconds while
// another program holds one. The caller has closed the configuration file, so
// that the holder can replace it meanwhile, and opens it again afterwards.
// Returns 0 (held, or no semaphore directory configured), 244 (not obtained),
// 1 (the semaphore path unusable), each after its message.
int take_busy_semaphore(const char* semaphore_dir);

// True while this run holds its semaphore file.
bool semaphore_held();
// True from the moment this run built its semaphore path until it is released:
// release_config has work to do only then.
bool semaphore_path_set();
// Closes and deletes this run's semaphore file and forgets its path.
void release_semaphore();
// The same with signal-safe calls only, for the break handler.
void release_semaphore_on_break();

// Replaces every $[NAME] in `text` by the value of the environment variable
// NAME, or by nothing when it is not set. A "$[" without a closing "]" stays.
void expand_env_refs(std::string& text);
