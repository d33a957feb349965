#pragma once

#include "args/mask_cursor.h"
#include "store/config_session.h"

// A command as data: its words, what it needs of the configuration, its line
// of the usage text, and its two steps. The front finds the row for the
// command line, checks the count of words, runs `check`, opens the
// configuration as `access` says, runs `run`, and saves or releases: no
// command opens, saves or releases anything itself.

// The words of a command line after the command's own words ("check node"),
// as typed. A command's check may change them in place (folding, the file's
// code page); its run then reads them as checked.
struct CommandWords {
  int count = 0;
  char** words = nullptr;  // words[count] is nullptr
  // The masks among the words (from the row's first_mask on), "@" lists
  // included. The front makes the cursor after the check and before the
  // configuration is opened: standard input is read to its end then, so that a
  // slow producer never keeps FastEcho's semaphore held.
  MaskCursor masks;

  // The word at `i`, or nullptr past the last one (an optional last word).
  char* at(int i) const { return i < count ? words[i] : nullptr; }
};

// Where a command's line stands in the usage text: among the lines every
// FastEcho batch file has known since 1999, or after them with the commands
// that came later.
enum class UsageBlock { original, later };

// A count of words with no limit.
constexpr int ANY_COUNT = -1;
// The first_mask of a command whose words are no masks.
constexpr int NO_MASKS = -1;

struct CommandRow {
  const char* word;
  const char* second_word;  // "node" of "check node", or nullptr
  int min_words;            // after the command's own words
  int max_words;            // more words than this: the usage text (ANY_COUNT: none)
  int used_words;           // more words than this are refused (ANY_COUNT: all are used)
  Access access;            // reports read; edits take the lock and the semaphore, and may save
  const char* usage;        // the line of the usage text
  UsageBlock block;
  const char* needs;        // what a line that is too short lacks ("a node address")
  int first_mask;           // the index of the first mask word; the rest are masks too (or NO_MASKS)
  // Checks the words before anything is opened, so that a refused word never
  // waits for FastEcho. Returns 0, or the exit code after the message.
  // nullptr: nothing to check.
  int (*check)(CommandWords& words);
  // The command's work on the open configuration. Returns the exit code.
  int (*run)(CommandWords& words, ConfigSession& session);
};
