// load through the real binary, around the document: the digest of the file
// it was dumped from (a change made meanwhile is never silently overwritten,
// unless --force), standard input, the dry run, and the places where dump,
// load, edit and --force are refused.
#include "document/document_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace documenttest;

namespace {

const char DRY_LINE[] = "Dry run: nothing was written\n";

// The configuration with the first node's level at 20, as the edited
// document describes it.
std::vector<uint8_t> with_level_20(const CommandDir& dir) {
  fixture::Config config = document_config(dir);
  config.nodes[0].security_level = 20;
  return fixture::build(config);
}

Json level_20_document(const CommandDir& dir) {
  Json document = dump_json(dir);
  document["nodes"][0]["level"] = 20;
  return document;
}

std::string changed_since(const CommandDir& dir, const std::string& name) {
  return "tarvik: " + host_form(dir.path() + "/fastecho.cfg") + " has changed since " + name +
         " was dumped from it; dump it again and make the change there, or give --force to replace it anyway\n";
}

// A subscribe between the dump and the load: the load refuses, and the file
// stays as the subscribe left it; with --force the document's file replaces
// it.
TEST(DocumentDigest, ChangeSinceTheDumpIsKeptUnlessForced) {
  CommandDir dir;
  const std::vector<uint8_t> bytes = install_config(dir, document_config(dir));
  write_document(dir, "doc.json", level_20_document(dir));
  expect_output(dir.run({"subscribe", "15", "ECHO.TWO"}), "15 subscribed to ECHO.TWO\n", "", 0);
  const std::vector<uint8_t> subscribed = dir.config();
  ASSERT_FALSE(subscribed == bytes);

  expect_output(dir.run({"load", "doc.json"}), "", changed_since(dir, "doc.json"), 1);
  expect_saved(dir, bytes, subscribed, {"doc.json"});
  expect_output(dir.run({"-n", "load", "doc.json"}), "", changed_since(dir, "doc.json") + DRY_LINE, 1);
  expect_saved(dir, bytes, subscribed, {"doc.json"});

  expect_output(dir.run({"--force", "load", "doc.json"}), "", "", 0);
  expect_saved(dir, subscribed, with_level_20(dir), {"doc.json"});
}

// The digest the document names, and what a load does with it.
TEST(DocumentDigest, DocumentsDigest) {
  struct Case {
    const char* what;
    const char* digest;  // nullptr: none in the document
    std::string err;      // of the load without --force
  };
  const Case cases[] = {
      {"none", nullptr,
       "tarvik: doc.json names no digest of the configuration it was dumped from; give --force to load it anyway\n"},
      {"of another file", "xxh3-128:00000000000000000000000000000000", ""},
      {"empty", "", "tarvik: doc.json names no digest of the configuration it was dumped from; give --force to load it "
                    "anyway\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandDir dir;
    const std::vector<uint8_t> bytes = install_config(dir, document_config(dir));
    Json document = level_20_document(dir);
    if (c.digest == nullptr)
      document.erase("digest");
    else
      document["digest"] = c.digest;
    write_document(dir, "doc.json", document);
    expect_output(dir.run({"load", "doc.json"}), "", c.err.empty() ? changed_since(dir, "doc.json") : c.err, 1);
    expect_untouched(dir, bytes, {"doc.json"});
    expect_output(dir.run({"--force", "load", "doc.json"}), "", "", 0);
    expect_saved(dir, bytes, with_level_20(dir), {"doc.json"});
  }
}

// The dump writes the digest last, once it has read the file; the load takes
// it anywhere in the document.
TEST(DocumentDigest, AnywhereInTheDocument) {
  CommandDir dir;
  const std::vector<uint8_t> bytes = install_config(dir, document_config(dir));
  const Json dumped = dump_json(dir);
  std::string last;
  for (const auto& [key, value] : dumped.items()) last = key;
  ASSERT_EQ(last, "digest");
  Json moved;
  moved["format"] = dumped["format"];
  moved["digest"] = dumped["digest"];
  for (const auto& [key, value] : dumped.items())
    if (key != "format" && key != "digest") moved[key] = value;
  write_document(dir, "doc.json", moved);
  expect_output(dir.run({"load", "doc.json"}), "No changes made\n", "", 0);
  expect_untouched(dir, bytes, {"doc.json"});
}

// "load -" reads the document from standard input, and names it so.
TEST(DocumentDigest, DocumentFromStandardInput) {
  CommandDir dir;
  const std::vector<uint8_t> bytes = install_config(dir, document_config(dir));
  RunOptions options;
  options.stdin_text = dump_text(dir);
  expect_output(dir.run({"load", "-"}, options), "No changes made\n", "", 0);
  expect_untouched(dir, bytes);

  Json broken = Json::parse(options.stdin_text);
  broken["nodes"][0]["level"] = 70000;
  options.stdin_text = broken.dump();
  expect_output(dir.run({"load", "-"}, options), "",
                "nodes[0].level: 70000 is more than 65535\ntarvik: standard input: 1 problem; nothing was written\n", 1);
  expect_untouched(dir, bytes);

  options.stdin_text = level_20_document(dir).dump();
  expect_output(dir.run({"load", "-"}, options), "", "", 0);
  expect_saved(dir, bytes, with_level_20(dir));

  // The file changed under the document of standard input.
  options.stdin_text = dump_text(dir);
  ASSERT_EQ(dir.run({"disable", "15"}).exit_code, 0);
  expect_output(dir.run({"load", "-"}, options), "", changed_since(dir, "standard input"), 1);
}

// A dry run of a load shows each change the save would make, and writes
// nothing; an unchanged document has none to show.
TEST(DocumentDigest, DryRunShowsTheChanges) {
  CommandDir dir;
  const std::vector<uint8_t> bytes = install_config(dir, document_config(dir));
  Json document = level_20_document(dir);
  document["areas"][1]["group"] = "C";
  document["areas"].erase(2);
  document["blocks"][GROUP_DEFAULTS_BLOCK]["entries"][1]["nodes"] = Json::array({"7:4321/16.0"});
  write_document(dir, "doc.json", document);
  expect_output(dir.run({"-n", "load", "doc.json"}),
                "would change group default C: nodes +7:4321/16\n"
                "would change node 7:4321/15: level 0 -> 20\n"
                "would change area ECHO.TWO: group A -> C\n"
                "would remove area ECHO.THREE\n",
                DRY_LINE, 0);
  expect_untouched(dir, bytes, {"doc.json"});

  dir.write_text("doc.json", dump_text(dir));
  expect_output(dir.run({"-n", "load", "doc.json"}), "No changes made\n", DRY_LINE, 0);
  expect_untouched(dir, bytes, {"doc.json"});
}

// --force belongs to load and edit; dump, load and edit work on the file as
// a whole, so no line of a batch is one of them.
TEST(DocumentDigest, WhereTheyAreRefused) {
  struct Case {
    std::vector<std::string> command;
    std::string stdin_text;
    std::string err;
  };
  const std::string force_only = "tarvik: option '--force' is only for load and edit\n";
  const Case cases[] = {
      {{"--force", "dump"}, "", force_only},
      {{"--force", "list", "nodes"}, "", force_only},
      {{"--force", "subscribe", "15", "ECHO.TWO"}, "", force_only},
      {{"--force", "batch", "-"}, "load doc.json\n", force_only},
      {{"batch", "-"}, "dump\n", "tarvik: batch line 1: dump cannot be a line of a batch\n"},
      {{"batch", "-"}, "load doc.json\n", "tarvik: batch line 1: load cannot be a line of a batch\n"},
      {{"batch", "-"}, "edit\n", "tarvik: batch line 1: edit cannot be a line of a batch\n"},
      {{"batch", "-"}, "disable 15\n# then\nLOAD -\n", "tarvik: batch line 3: load cannot be a line of a batch\n"},
      {{"load", "missing.json"}, "", "Can't open missing.json: No such file or directory!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.back() + " " + c.stdin_text);
    CommandDir dir;
    const std::vector<uint8_t> bytes = install_config(dir, document_config(dir));
    write_document(dir, "doc.json", level_20_document(dir));
    RunOptions options;
    options.stdin_text = c.stdin_text;
    expect_output(dir.run(c.command, options), "", c.err, 1);
    expect_untouched(dir, bytes, {"doc.json"});
  }
}

}  // namespace
