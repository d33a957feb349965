#pragma once

#include <cstdio>

// Hands out the masks of a command's words one at a time. A word "@file" stands
// for the masks listed in that file, one per line, and "@-" for those read from
// standard input; the commands never see these words themselves.
struct MaskCursor {
  int count = 0;
  char** words = nullptr;
  int next_index = 0;
  std::FILE* list = nullptr;
  char line[256] = {};
};

// A cursor over a command's `count` mask words; no list is opened until
// next_mask reaches an "@" word.
MaskCursor make_mask_cursor(int count, char** words);

// The next mask, or nullptr when the words and all lists are used up (and from
// then on). A mask from a list lives in the cursor's line buffer until the next
// call. A list that cannot be opened is reported ("Can't open %s: %s!") and skipped.
const char* next_mask(MaskCursor& cursor);
