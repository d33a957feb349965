/*
 * Feeds argv-style words to a mask cursor and checks which masks next_mask returns, in what order,
 * and what it writes to standard error. A plain word is a mask itself; a word made of @ and a path
 * stands for the non-empty lines of that file, and @- for those of standard input. Most tests
 * write their files with list_word and drain a cursor through masks_of, which also checks how the
 * cursor ends. A list that cannot be opened or read must cost only its own masks, never the words
 * behind it.
 */
#include "args/mask_cursor.h"

#include "harness/command_run.h"
#include "harness/host_calls.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A temporary directory for the list files of one test.
class MaskCursorTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tarvik-masks-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // The files go first, because rmdir removes only an empty directory.
    for (const std::string& file : files_) std::remove(file.c_str());
    rmdir(dir_.c_str());
  }

  // Writes a list file and returns the word "@<path>" that names it.
  std::string list_word(const std::string& name, const std::string& content) {
    std::string path = dir_ + "/" + name;
    // Binary mode keeps the bytes as given; text mode on Windows would write each LF as CR LF and
    // change the line-end cases.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    files_.push_back(path);
    return "@" + path;
  }

  // Every mask the cursor hands out for these words, and what it wrote to
  // standard error meanwhile. Checks that the end stays the end.
  std::vector<std::string> masks_of(std::vector<std::string> words, std::string* errors = nullptr) {
    // The pointers lead into this function's own copies of the words, which have to outlive the
    // cursor.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    MaskCursor cursor = make_mask_cursor(static_cast<int>(words.size()), argv.data());
    std::vector<std::string> masks;
    testing::internal::CaptureStderr();
    while (const char* mask = next_mask(cursor)) {
      masks.push_back(mask);
      // A cursor that never ends fails the checks below instead of hanging the test.
      if (masks.size() > 10000) break;
    }
    EXPECT_EQ(next_mask(cursor), nullptr);
    EXPECT_EQ(next_mask(cursor), nullptr);
    EXPECT_EQ(cursor.list, nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    // Without an errors pointer the run has to be silent. With one, the old text is replaced, so a
    // string can be reused from call to call.
    if (errors != nullptr) *errors = err;
    else EXPECT_EQ(err, "");
    return masks;
  }

  std::string dir_;
  std::vector<std::string> files_;
};

using Masks = std::vector<std::string>;

TEST_F(MaskCursorTest, ListsAndWordsInOrder) {
  std::string list = list_word("list", "x\n\ny\n");
  EXPECT_EQ(masks_of({"a", list, "b"}), (Masks{"a", "x", "y", "b"}));
}

TEST_F(MaskCursorTest, LinesOfListsAsTheyStand) {
  struct Case {
    const char* what;
    std::string content;
    Masks expected;
  };
  const std::string l255(255, 'L');
  // A piece holds at most 255 characters, so 300 come back as 255 and 45. A line end right after a
  // full piece adds no empty mask. In the split case 254 characters and the CR fill the piece, and
  // z follows instead of LF, so the CR stays.
  const Case cases[] = {
      {"last line without newline", "x\ny", {"x", "y"}},
      {"blanks and @ kept", "  x  \n@nested\n\t\n", {"  x  ", "@nested", "\t"}},
      {"only empty lines", "\n\n\n", {}},
      {"empty file", "", {}},
      {"CR LF line ends", "x\r\ny\r\n\r\nz\r", {"x", "y", "z"}},
      {"CR inside a line stays", "a\rb\n\rc\n", {"a\rb", "\rc"}},
      {"line longer than 255 is split", std::string(300, 'x') + "\nq\n", {std::string(255, 'x'), std::string(45, 'x'), "q"}},
      {"line of exactly 255", l255 + "\nq\n", {l255, "q"}},
      {"255 and CR LF", l255 + "\r\nq\n", {l255, "q"}},
      {"254 and CR LF", std::string(254, 'y') + "\r\nq\n", {std::string(254, 'y'), "q"}},
      {"CR at the split is content", std::string(254, 'y') + "\rz\n", {std::string(254, 'y') + "\r", "z"}},
      {"510 characters", std::string(510, 'w'), {std::string(255, 'w'), std::string(255, 'w')}},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string word = list_word("case" + std::to_string(n++), c.content);
    EXPECT_EQ(masks_of({word}), c.expected) << c.what;
  }
}

TEST_F(MaskCursorTest, CommandLineWordsNeverSkipped) {
  // An empty word is still a mask here, unlike an empty line in a list; only a null pointer means
  // the end.
  EXPECT_EQ(masks_of({"", "  ", "*"}), (Masks{"", "  ", "*"}));
  EXPECT_EQ(masks_of({}), Masks{});
}

TEST_F(MaskCursorTest, SeveralListsInARow) {
  std::string one = list_word("one", "1\n2\n");
  std::string empty = list_word("empty", "\n");
  std::string two = list_word("two", "3\n");
  // Naming a list twice reads it again from its start, and a list without masks does not stop the
  // cursor.
  EXPECT_EQ(masks_of({one, empty, two, one}), (Masks{"1", "2", "3", "1", "2"}));
}

TEST_F(MaskCursorTest, ListThatDoesNotOpenIsReportedAndSkipped) {
  std::string missing = dir_ + "/missing";
  std::string errors;
  EXPECT_EQ(masks_of({"a", "@" + missing, "b"}, &errors), (Masks{"a", "b"}));
  EXPECT_EQ(errors, "Can't open " + missing + ": No such file or directory!\n");

  // A bare @ has no path behind it, so the message shows nothing before the colon.
  EXPECT_EQ(masks_of({"@", "c"}, &errors), Masks{"c"});
  EXPECT_EQ(errors, "Can't open : No such file or directory!\n");

  // A directory opens as a stream on Linux, but its first read fails; Windows
  // refuses to open it.
  EXPECT_EQ(masks_of({"@" + dir_, "d"}, &errors), Masks{"d"});
  EXPECT_EQ(errors, (on_windows() ? "Can't open " : "Can't read ") + dir_ + ": Is a directory!\n");
  // The call takes no cursor: it still reports the failure after the cursors inside masks_of are
  // gone.
  EXPECT_TRUE(mask_lists_failed());
}

TEST_F(MaskCursorTest, StandardInputList) {
  StdinPipe input("x\r\n\ny\n", false);
  // The first @- reads the input to its end, so the second adds neither a mask nor a message.
  EXPECT_EQ(masks_of({"a", "@-", "b", "@-", "c"}), (Masks{"a", "x", "y", "b", "c"}));
  // Closing the list left standard input itself open.
  EXPECT_TRUE(stdin_open());
}

TEST_F(MaskCursorTest, ReadErrorEndsTheList) {
  // Standard input is a pipe that nobody has closed, read without blocking:
  // after "x" and the torn "ab" the read fails (EAGAIN) instead of waiting.
  SKIP_ON_WINDOWS("Wine fails the first read of a pipe that does not wait, before its data");
  std::vector<std::string> words = {"@-", "z"};
  std::vector<char*> argv = {words[0].data(), words[1].data(), nullptr};
  std::vector<std::string> masks;
  std::string errors;
  {
    StdinPipe input("x\nab", true);
    testing::internal::CaptureStderr();
    MaskCursor cursor = make_mask_cursor(2, argv.data());
    while (const char* mask = next_mask(cursor)) {
      masks.push_back(mask);
      if (masks.size() > 10) break;
    }
    errors = testing::internal::GetCapturedStderr();
  }
  // The torn "ab" is dropped, since neither a newline nor the end of the input completed it; "x"
  // was already handed out.
  EXPECT_EQ(masks, (Masks{"x", "z"}));
  EXPECT_EQ(errors, "Can't read -: Resource temporarily unavailable!\n");
  EXPECT_TRUE(mask_lists_failed());
}

TEST_F(MaskCursorTest, DashWordsThatAreNotStandardInput) {
  std::string errors;
  std::string path = dir_ + "/-x";
  list_word("-x", "m\n");
  // Only a word that is exactly @- means standard input: a lone dash is an ordinary mask, and a
  // path may end in a name that starts with a dash.
  EXPECT_EQ(masks_of({"-", "@" + path}, &errors), (Masks{"-", "m"}));
  EXPECT_EQ(masks_of({"@--"}, &errors), Masks{});
  EXPECT_EQ(errors, "Can't open --: No such file or directory!\n");
}

}  // namespace
