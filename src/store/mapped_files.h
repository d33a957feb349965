#pragma once

#include <string>

// The files this run has mapped. Another program that cuts one short while it
// is mapped takes away the pages behind its new end, and the next touch of
// one ends the run through the fault handler: the lines printed before it go
// out, then "Can't read <path>: the file was cut short by another program!"
// (naming every file noted, " or " between them, since the fault does not say
// which), then the cleanup of a break, and exit 2. The store and diff share
// the one handler the process has.

// Notes `path` (again: nothing new) before its first page is touched: the
// message is made here, since the handler may not format text.
void note_mapped_file(const std::string& path);

// The message for the files noted so far, for a cut that a save finds itself.
const char* cut_short_message();
