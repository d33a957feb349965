// edit through the real binary, on every host: without an editor named, the
// run is refused before anything is dumped.
#include "document/document_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace documenttest;

namespace {

// Each case runs the binary in a directory of its own with a configuration installed. The bytes
// from before the run are kept, so the check at the end can compare the file with them.
TEST(DocumentEdit, NoEditorNamed) {
  struct Case {
    const char* what;
    std::vector<std::string> command;
    std::map<std::string, std::string> env;
  };
  // A variable set to an empty text must count as no editor, so the first two cases share one
  // outcome. The other two show that neither --force nor -n gets around the refusal.
  const Case cases[] = {
      {"neither set", {"edit"}, {}},
      {"both empty", {"edit"}, {{"VISUAL", ""}, {"EDITOR", ""}}},
      {"with --force, which edit takes", {"--force", "edit"}, {}},
      {"a dry run", {"-n", "edit"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandDir dir;
    const std::vector<uint8_t> bytes = install_config(dir, document_config(dir));
    dir.make_dir("tmp");
    RunOptions options;
    options.env = c.env;
    // This is set after the case's variables, because assigning c.env replaces the whole map and
    // would drop it. A document made for the editor would then appear in this directory, where the
    // last check looks.
    options.env["TMPDIR"] = dir.file_path("tmp");
    const RunResult run = dir.run(c.command, options);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(expect::lines(run.err).front(), "tarvik: no editor: set VISUAL or EDITOR to the editor to use");
    EXPECT_EQ(run.exit_code, 1);
    expect_untouched(dir, bytes, {"tmp"});
    EXPECT_TRUE(dir.list("tmp").empty()) << "no document is made";
  }
}

}  // namespace
