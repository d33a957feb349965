// The masks of a command's words, with "@file" and "@-" lists read in their place.
#include "args/mask_cursor.h"

#include "base/message.h"
#include "platform/platform.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr size_t LINE_MAX_CHARS = sizeof(MaskCursor::line) - 1;

bool lists_failed = false;

bool is_stdin_word(const char* word) { return std::strcmp(word, "@-") == 0; }

// The characters of the list being read: the open file, or standard input as
// it was read when the cursor was made.
int next_char(MaskCursor& cursor) {
  if (!cursor.reading_stdin) return std::getc(cursor.list);
  if (cursor.stdin_next >= cursor.stdin_text.size()) return EOF;
  return static_cast<unsigned char>(cursor.stdin_text[cursor.stdin_next++]);
}

void put_back(MaskCursor& cursor, int c) {
  if (!cursor.reading_stdin)
    std::ungetc(c, cursor.list);
  else if (c != EOF)
    --cursor.stdin_next;
}

bool read_failed(MaskCursor& cursor) { return !cursor.reading_stdin && std::ferror(cursor.list) != 0; }

// Reads the next line of the open list into the cursor's buffer, at most 255
// characters (the rest of a longer line comes as the next line), without its
// line end. Returns false at the end of the list or on a read error.
bool read_line(MaskCursor& cursor) {
  char* line = cursor.line;
  size_t length = 0;
  bool got_any = false;
  bool ended = false;  // the line end was seen (or the list's end)
  while (length < LINE_MAX_CHARS) {
    int c = next_char(cursor);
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
      int c = next_char(cursor);
      if (c == '\n' || c == EOF) {
        --length;
      } else {
        put_back(cursor, c);
      }
    }
  }
  // A read error ends the list, and a line torn by it is no mask: a fragment
  // such as "ECHO" of "ECHO.*" would select the wrong areas.
  if (read_failed(cursor)) return false;
  line[length] = '\0';
  return true;
}

// Reads standard input to its end, through a copy of its handle so that
// standard input itself stays open. A read error keeps the complete lines
// before it and is reported like the read error of a list file.
void read_stdin(MaskCursor& cursor) {
  std::FILE* input = platform::open_stdin_copy();
  if (input == nullptr) {
    err_sys(platform::last_error(), "Can't open %s", "-");
    lists_failed = true;
    return;
  }
  char block[64 * 1024];
  for (;;) {
    const size_t got = std::fread(block, 1, sizeof block, input);
    cursor.stdin_text.append(block, got);
    if (got < sizeof block) break;
  }
  if (std::ferror(input)) {
    err_sys(platform::last_error(), "Can't read %s", "-");
    lists_failed = true;
    const size_t line_end = cursor.stdin_text.rfind('\n');
    cursor.stdin_text.resize(line_end == std::string::npos ? 0 : line_end + 1);
  }
  std::fclose(input);
}

// Ends the list being read, reporting a read error that ended it early.
void close_list(MaskCursor& cursor) {
  if (cursor.reading_stdin) {
    // Standard input is handed out once: a later "@-" finds it used up.
    cursor.stdin_next = cursor.stdin_text.size();
    cursor.reading_stdin = false;
    return;
  }
  if (std::ferror(cursor.list)) {
    err_sys(platform::last_error(), "Can't read %s", cursor.list_name);
    lists_failed = true;
  }
  std::fclose(cursor.list);
  cursor.list = nullptr;
}

}  // namespace

MaskCursor make_mask_cursor(int count, char** words) {
  MaskCursor cursor;
  cursor.count = count;
  cursor.words = words;
  for (int i = 0; i < count; ++i) {
    if (is_stdin_word(words[i])) {
      read_stdin(cursor);
      break;
    }
  }
  return cursor;
}

const char* next_mask(MaskCursor& cursor) {
  for (;;) {
    if (cursor.list != nullptr || cursor.reading_stdin) {
      while (read_line(cursor)) {
        // Empty lines in a list are spacing, not masks.
        if (cursor.line[0] != '\0') return cursor.line;
      }
      close_list(cursor);
    }
    if (cursor.next_index >= cursor.count) return nullptr;

    char* word = cursor.words[cursor.next_index++];
    // A word from the command line is a mask as it stands, even an empty one.
    if (word[0] != '@') return word;

    if (is_stdin_word(word)) {
      cursor.reading_stdin = true;
      continue;
    }
    cursor.list_name = word + 1;
    cursor.list = platform::open_text_file(cursor.list_name);
    if (cursor.list == nullptr) {
      err_sys(platform::last_error(), "Can't open %s", cursor.list_name);
      lists_failed = true;
    }
  }
}

bool mask_lists_failed() { return lists_failed; }
