#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Hands out the masks of a command's words one at a time. A word "@file" stands
// for the masks listed in that file, one per line, and "@-" for those read from
// standard input; the commands never see these words themselves.
struct MaskCursor {
  int count = 0;
  char** words = nullptr;
  int next_index = 0;
  std::FILE* list = nullptr;   // the list file being read
  const char* list_name = "";  // its name, for messages
  // Standard input, read in full when the cursor was made; the first "@-"
  // hands it out, later ones find it used up.
  std::string stdin_text;
  size_t stdin_next = 0;
  bool reading_stdin = false;
  char line[256] = {};
};

// A cursor over a command's `count` mask words. Commands make it before they
// load the configuration: when a word is "@-", standard input is read to its
// end here, so that a slow producer never keeps FastEcho's busy semaphore held
// while the tool waits for its input. List files are opened later, by
// next_mask, when it reaches their word.
MaskCursor make_mask_cursor(int count, char** words);

// The next mask, or nullptr when the words and all lists are used up (and from
// then on). A mask from a list lives in the cursor's line buffer until the next
// call. A list that cannot be opened ("Can't open %s: %s!") or read ("Can't
// read %s: %s!") is reported and skipped or ended; a line torn by a read error
// is not handed out.
const char* next_mask(MaskCursor& cursor);

// True once a list of this run could not be opened or read to its end: the
// command then did not see every mask it was given, and the run must not end
// as a success.
bool mask_lists_failed();
