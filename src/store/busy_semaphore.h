#pragma once

#include <string>

// FastEcho's busy semaphore: the file FEBUSY.<TASK> in FastEcho's semaphore
// directory. FastEcho, its setup program and this tool never rewrite the
// configuration while another of them holds such a file.

// Takes the semaphore for an editing command, waiting up to 1200 seconds while
// another program holds one; closes the configuration file while it waits and
// opens it again once the semaphore is held. Returns 0 (held, or no semaphore
// directory configured), 244 (not obtained), 1 (the configuration file was not
// opened again, or the semaphore path is unusable).
int take_busy_semaphore(const char* semaphore_dir);

// True when this run holds a semaphore file (the image must then be read again).
bool semaphore_held();

// Replaces every $[NAME] in `text` by the value of the environment variable
// NAME, or by nothing when it is not set. A "$[" without a closing "]" stays.
void expand_env_refs(std::string& text);
