// The manual page, tarvik(1): lint-clean, and naming every command, option,
// environment variable and exit code.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Two independent checks of the page in the source tree: one runs a linter on it and wants
// silence, the other searches its raw mdoc source for fixed strings. The second needs no mandoc,
// so it still runs where the first is skipped.
const char PAGE[] = SOURCE_DIR "/man/tarvik.1";

TEST(ManPage, MandocFindsNothingToSay) {
  if (::access("/usr/bin/mandoc", X_OK) != 0) GTEST_SKIP() << "mandoc is not installed";
  std::string out;
  // popen's "r" pipe carries standard output only, so 2>&1 is what lets a message on standard
  // error fail the test too.
  if (std::FILE* pipe = ::popen("/usr/bin/mandoc -Tlint " SOURCE_DIR "/man/tarvik.1 2>&1", "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0);
  }
  EXPECT_EQ(out, "");
}

TEST(ManPage, NamesEveryCommandOptionVariableAndExitCode) {
  std::ifstream in(PAGE);
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  const std::string page = text.str();
  // The needles must match the markup literally, macros and spacing included. The exit codes carry
  // newlines on both sides because a bare ".It 2" would also be found in ".It 244".
  for (const char* needle :
       {".It Cm check node", ".It Cm check area", ".It Cm list areas", ".It Cm subscribe", ".It Cm unsubscribe",
        ".It Cm disable", ".It Cm enable", ".It Cm chnode", ".It Cm rmnode", ".It Cm addnode", ".It Cm charea",
        ".It Cm rmarea", ".It Cm addarea", ".It Cm list nodes", ".It Cm undo", ".It Fl n , Fl -dry-run",
        ".It Fl c Ar path , Fl -config", ".It Fl h , Fl -help", ".It Fl -version", ".It Fl -charset Ar name",
        ".It Fl -json", ".It Ev TARVIK_CHARSET",
        ".It Ev TARVIK_CONFIG", ".It Ev TASK", ".It Ev TARVIK_DRIVE_", ".It Pa fastecho.cfg", ".It Pa fastecho.bak",
        ".It Pa fastecho.new", ".It Pa FEBUSY.*", "\n.It 0\n", "\n.It 1\n", "\n.It 2\n", "\n.It 4\n", "\n.It 244\n"}) {
    EXPECT_NE(page.find(needle), std::string::npos) << needle;
  }
}

}  // namespace
