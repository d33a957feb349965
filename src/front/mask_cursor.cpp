// The masks of a command's words, with "@file" and "@-" lists read in their place.
#include "front/mask_cursor.h"

#include "base/message.h"
#include "platform/platform.h"

#include <cstddef>

namespace {

constexpr size_t LINE_MAX_CHARS = sizeof(MaskCursor::line) - 1;

// Reads the next line of the open list into the cursor's buffer, at most 255
// characters (the rest of a longer line comes as the next line), without its
// line end. Returns false at the end of the list or on a read error.
bool read_line(MaskCursor& cursor) {
  std::FILE* list = cursor.list;
  char* line = cursor.line;
  size_t length = 0;
  bool got_any = false;
  bool ended = false;  // the line end was seen (or the list's end)
  while (length < LINE_MAX_CHARS) {
    int c = std::getc(list);
    if (c == EOF) {
      ended = true;
      break;
    }
    got_any = true;
    if (c == '\n') {
      ended = true;
      break;
    }
    line[length++] = static_cast<char>(c);
  }
  if (!got_any) return false;

  // Lists written on DOS end their lines with CR LF; DOS reads them in text mode
  // and never sees the CR, so neither does a mask here.
  if (length > 0 && line[length - 1] == '\r') {
    if (ended) {
      --length;
    } else {
      int c = std::getc(list);
      if (c == '\n' || c == EOF) {
        --length;
      } else {
        std::ungetc(c, list);
      }
    }
  }
  // A read error ends the list, and a line torn by it is no mask: a fragment
  // such as "ECHO" of "ECHO.*" would select the wrong areas.
  if (std::ferror(list)) return false;
  line[length] = '\0';
  return true;
}

// Opens the list that a word "@name" names: "@-" is standard input, read through
// a copy of its handle so that closing the list leaves standard input open.
std::FILE* open_list(const char* name) {
  if (name[0] == '-' && name[1] == '\0') return platform::open_stdin_copy();
  return platform::open_text_file(name);
}

}  // namespace

MaskCursor make_mask_cursor(int count, char** words) {
  MaskCursor cursor;
  cursor.count = count;
  cursor.words = words;
  return cursor;
}

const char* next_mask(MaskCursor& cursor) {
  for (;;) {
    if (cursor.list != nullptr) {
      while (read_line(cursor)) {
        // Empty lines in a list are spacing, not masks.
        if (cursor.line[0] != '\0') return cursor.line;
      }
      std::fclose(cursor.list);
      cursor.list = nullptr;
    }
    if (cursor.next_index >= cursor.count) return nullptr;

    char* word = cursor.words[cursor.next_index++];
    // A word from the command line is a mask as it stands, even an empty one.
    if (word[0] != '@') return word;

    const char* name = word + 1;
    cursor.list = open_list(name);
    if (cursor.list == nullptr) err_sys(platform::last_error(), "Can't open %s", name);
  }
}
