// edit through the real binary, with shell scripts for editors (POSIX hosts:
// the editor is started through /bin/sh): the change the editor makes is
// saved; an unchanged document, a broken one and a failed editor write
// nothing, and a document with the sysop's work in it is kept.
#include "document/document_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace documenttest;

namespace {

const char DRY_LINE[] = "Dry run: nothing was written\n";

// Editors that change the first node's sysop name (a text found once in the
// document) in the file given as $1, by sed as a script would.
const char RENAME_ANN[] =
    "sed -e 's/\"sysop\":\"Ann\"/\"sysop\":\"Anna\"/' \"$1\" > \"$1.new\" && mv \"$1.new\" \"$1\"\n";
const char ADD_A_KEY[] =
    "sed -e 's/\"sysop\":\"Ann\"/\"sysop\":\"Ann\",\"colour\":1/' \"$1\" > \"$1.new\" && mv \"$1.new\" \"$1\"\n";

std::vector<uint8_t> with_anna(const CommandDir& dir) {
  fixture::Config config = document_config(dir);
  config.nodes[0].sysop_name = "Anna";
  return fixture::build(config);
}

// The directory's configuration, its editor script `editor.sh` (started as
// "sh editor.sh"), and the directory for the document (TMPDIR).
struct EditDir {
  CommandDir dir;
  std::vector<uint8_t> bytes;
  RunOptions options;

  explicit EditDir(const std::string& script, const std::string& variable = "EDITOR") {
    bytes = install_config(dir, document_config(dir));
    dir.make_dir("tmp");
    dir.write_text("editor.sh", script);
    options.env["TMPDIR"] = dir.file_path("tmp");
    options.env[variable] = "sh " + dir.file_path("editor.sh");
  }

  // The documents left in TMPDIR, with their paths.
  std::vector<std::string> kept() const {
    std::vector<std::string> paths;
    for (const std::string& name : dir.list("tmp")) paths.push_back(dir.file_path("tmp/" + name));
    return paths;
  }
  std::string kept_text(const std::string& path) const {
    const std::vector<uint8_t> text = dir.read_file(path.substr(dir.path().size() + 1));
    return std::string(text.begin(), text.end());
  }
};

const std::vector<std::string> EXTRAS = {"editor.sh", "tmp"};

// What the edit left when it wrote nothing: the file, and a document in
// TMPDIR only when it holds a change.
void expect_nothing_written(const EditDir& edit) { expect_untouched(edit.dir, edit.bytes, EXTRAS); }

TEST(DocumentEditPosix, TheEditorsChangeIsSaved) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;  // over the script as EDITOR
  };
  const Case cases[] = {
      {"EDITOR", {}},
      {"VISUAL before EDITOR", {{"VISUAL", "sh editor.sh"}, {"EDITOR", "false"}}},
      {"EDITOR when VISUAL is empty", {{"VISUAL", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditDir edit(RENAME_ANN);
    for (const auto& [name, value] : c.env) edit.options.env[name] = value;
    expect_output(edit.dir.run({"edit"}, edit.options), "", "", 0);
    expect_saved(edit.dir, edit.bytes, with_anna(edit.dir), EXTRAS);
    EXPECT_TRUE(edit.kept().empty()) << "the saved document is removed";
  }
}

TEST(DocumentEditPosix, NothingWrittenUnlessTheDocumentChangesAndLoads) {
  struct Case {
    const char* what;
    std::string script;
    int exit_code;
    std::string out;
    // Standard error, with PATH for the document's path; empty: none.
    std::string err;
    bool kept;  // the document stays in TMPDIR, holding the editor's change
  };
  const Case cases[] = {
      {"an editor that changes nothing", "true\n", 0, "No changes made\n", "", false},
      {"an editor that breaks the document", ADD_A_KEY, 1, "",
       "nodes[0].colour: is no field of node records\ntarvik: PATH: 1 problem; nothing was written\n"
       "Nothing was written; the document is kept in PATH\n",
       true},
      {"an editor that makes no JSON of it", "echo '{' > \"$1\"\n", 1, "",
       "PATH is not a JSON document: parse error at line 2, column 1: syntax error while parsing object key - "
       "unexpected end of input; expected string literal\nNothing was written; the document is kept in PATH\n",
       true},
      {"an editor that fails after a change", std::string(RENAME_ANN) + "exit 3\n", 1, "",
       "The editor ended with status 3; nothing was written. The document is kept in PATH\n", true},
      {"an editor that fails without a change", "exit 3\n", 1, "",
       "The editor ended with status 3; nothing was written\n", false},
      {"an editor that cannot be found", "/no/such/editor \"$1\"\n", 1, "",
       "editor.sh: 1: /no/such/editor: not found\nThe editor ended with status 127; nothing was written\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditDir edit(c.script);
    const RunResult run = edit.dir.run({"edit"}, edit.options);
    const std::vector<std::string> kept = edit.kept();
    ASSERT_EQ(kept.size(), c.kept ? 1u : 0u);
    std::string err = c.err;
    for (size_t at = err.find("PATH"); c.kept && at != std::string::npos; at = err.find("PATH", at))
      err.replace(at, 4, kept[0]);
    EXPECT_EQ(run.out, c.out);
    // The shell's own words for a missing command differ from shell to shell.
    if (c.err.find("not found") != std::string::npos)
      EXPECT_EQ(expect::lines(run.err).back(), expect::lines(err).back());
    else
      EXPECT_EQ(run.err, err);
    EXPECT_EQ(run.exit_code, c.exit_code);
    expect_nothing_written(edit);
  }
}

// The kept document is the editor's work: it holds the change, and once the
// mistake is mended it loads as any document does.
TEST(DocumentEditPosix, KeptDocumentHoldsTheChange) {
  EditDir edit(ADD_A_KEY);
  ASSERT_EQ(edit.dir.run({"edit"}, edit.options).exit_code, 1);
  ASSERT_EQ(edit.kept().size(), 1u);
  Json document = Json::parse(edit.kept_text(edit.kept()[0]));
  ASSERT_EQ(document["nodes"][0]["colour"], 1);
  document["nodes"][0].erase("colour");
  document["nodes"][0]["sysop"] = "Anna";
  write_document(edit.dir, "doc.json", document);
  expect_output(edit.dir.run({"load", "doc.json"}), "", "", 0);
  expect_saved(edit.dir, edit.bytes, with_anna(edit.dir), {"doc.json", "editor.sh", "tmp"});
}

// The configuration is not held while the editor runs: a change made
// meanwhile (here by the editor itself) makes the load refuse, unless
// --force; the refused document is kept.
TEST(DocumentEditPosix, ChangeWhileTheEditorRuns) {
  const std::string script = "./tarvik subscribe 15 ECHO.TWO > /dev/null || exit 9\n" + std::string(RENAME_ANN);
  {
    EditDir edit(script);
    const RunResult run = edit.dir.run({"edit"}, edit.options);
    ASSERT_EQ(edit.kept().size(), 1u);
    const std::string path = edit.kept()[0];
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tarvik: " + edit.dir.file_path("fastecho.cfg") + " has changed since " + path +
                           " was dumped from it; run edit again, or give --force to replace it anyway\nThe document "
                           "is kept in " + path + "\n");
    EXPECT_EQ(run.exit_code, 1);
    // The subscribe's save, and nothing after it.
    fixture::Config subscribed = document_config(edit.dir);
    subscribed.nodes[0].areas = {0, 1};
    expect_saved(edit.dir, edit.bytes, fixture::build(subscribed), EXTRAS);
    EXPECT_NE(edit.kept_text(path).find("\"sysop\":\"Anna\""), std::string::npos);
  }
  {
    EditDir edit(script);
    expect_output(edit.dir.run({"--force", "edit"}, edit.options), "", "", 0);
    fixture::Config subscribed = document_config(edit.dir);
    subscribed.nodes[0].areas = {0, 1};
    expect_saved(edit.dir, fixture::build(subscribed), with_anna(edit.dir), EXTRAS);
    EXPECT_TRUE(edit.kept().empty());
  }
}

// A dry run of an edit shows the changes of the edited document, as one of
// load does, and writes nothing. Disabled while edit's dry run prints no
// change lines: the front prints them after a command whose row edits, and
// edit's row opens nothing (its own session for the load has ended by then).
TEST(DocumentEditPosix, DryRun) {
  EditDir edit(RENAME_ANN);
  expect_output(edit.dir.run({"-n", "edit"}, edit.options), "would change node 7:4321/15: sysop \"Ann\" -> \"Anna\"\n",
                DRY_LINE, 0);
  expect_nothing_written(edit);
  EXPECT_TRUE(edit.kept().empty());
}

}  // namespace
