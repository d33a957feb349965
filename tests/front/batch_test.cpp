// batch through the real binary: the lines of a script applied to one loaded
// configuration and saved once, each line printing what it would print alone;
// a line that fails stops the batch and leaves the file as it was.
#include "nodes/node_fixture.h"

#include "harness/command_run.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace nodetest;

namespace {

// Runs scripts through the batch command on a small configuration and compares the output streams,
// the exit code and the bytes on disk with a model. The tests start from batch_config, installed
// in a CommandDir: node 15 is index 0 and already has area 0, node 20 is index 1 and has no area,
// and the models address nodes and areas by these positions. Expected files are built from the
// same in-memory configuration after it is edited, so the edits must come after install has
// returned the old bytes.
fixture::Config batch_config(const CommandDir& dir) {
  fixture::Config config = base_config(dir);
  config.max_node_count = 10;
  config.nodes = {make_node(addr(7, 4321, 15), "Ann", {0}), make_node(addr(7, 4321, 20), "Bob")};
  config.areas = {make_area("ECHO.ONE", 0), make_area("ECHO.TWO", 1)};
  return config;
}

using Change = std::function<void(fixture::Config&)>;

// out and err hold the text of the whole batch, the lines' messages joined in script order, so a
// message from a line before the failing one belongs in them too.
struct Case {
  const char* what;
  std::string script;
  std::string out;
  std::string err;
  int exit_code;
  Change change;  // the model of the saved file; nullptr: nothing saved
};

// Each case runs twice, with the script in a file and on standard input, and must give the same
// result both ways.
TEST(Batch, ScriptsMessagesAndFile) {
  const Case cases[] = {
      {"edits in order, saved once",
       "# a downlink's setup\n"
       "disable 15\n"
       "\n"
       "chnode 15 pwd 'new pw' level 7   # the password has a blank\n"
       "subscribe 20 ECHO.*\n",
       "20 subscribed to ECHO.ONE\n20 subscribed to ECHO.TWO\n", "", 0,
       [](fixture::Config& c) {
         // Bit 0x01 is the passive flag that disable sets.
         c.nodes[0].flags = 0x01;
         // The quotes keep the blank inside one word, and the password is stored in capitals: 'new
         // pw' becomes NEW PW.
         c.nodes[0].password = "NEW PW";
         c.nodes[0].security_level = 7;
         // ECHO.* matches both areas, whose numbers are 0 and 1.
         c.nodes[1].areas = {0, 1};
       }},
      {"a report sees the lines before it",
       "disable 15\r\nlist nodes 7:4321/15\r\n",
       "7:4321/15               passive     1 Ann\n", "", 0, [](fixture::Config& c) { c.nodes[0].flags = 0x01; }},
      {"a later line works on what an earlier one added",
       "addnode 30 \"Joe \\\"Jo\\\" Doe\" pw '' A 5\nsubscribe 30 ECHO.TWO\nrmnode 20\n",
       "30 subscribed to ECHO.TWO\n", "", 0,
       [](fixture::Config& c) {
         // The arguments follow the words of the script line: the empty '' gives attributes 0,
         // group A gives 0x80 and the level is 5. The backslashes before the inner quotes do not
         // reach the stored name.
         fixture::Node joe = new_node(addr(7, 4321, 30), "Joe \"Jo\" Doe", "PW", 0, 0x80, 5);
         joe.areas = {1};
         // rmnode 20 drops Bob, so Joe, appended third, ends up second. The braces copy both nodes
         // before the vector is overwritten.
         c.nodes = {c.nodes[0], joe};
       }},
      {"No changes made is no failure", "chnode 15 level 0\ndisable 20\n", "No changes made\n", "", 0,
       [](fixture::Config& c) { c.nodes[1].flags = 0x01; }},
      {"nothing to change writes nothing", "enable 15\n", "15 already active\n", "", 0, nullptr},
      {"a refusal in the last line keeps the file",
       "disable 15\nsubscribe 20 ECHO.*\nchnode 15 passwd x\n",
       "20 subscribed to ECHO.ONE\n20 subscribed to ECHO.TWO\n",
       "Unknown parameter passwd ignored\n"
       "tarvik: batch line 3: chnode 15 passwd x; nothing was written\n",
       1, nullptr},
      {"a failing command's own exit code", "disable 15\ndisable 99\nenable 15\n", "",
       "No such user\ntarvik: batch line 2: disable 99; nothing was written\n", 1, nullptr},
      {"a word too many", "disable 15 20\n", "",
       "tarvik: too many words for disable: '20'\ntarvik: batch line 1: disable 15 20; nothing was written\n", 1,
       nullptr},
      {"an unknown command", "disable 15\nlst nodes\n", "",
       "tarvik: unknown command 'lst'\ntarvik: batch line 2: lst nodes; nothing was written\n", 1, nullptr},
      {"a list that cannot be read", "rmnode @missing\n", "No changes made\n",
       "Can't open missing: No such file or directory!\n"
       "tarvik: batch line 1: rmnode @missing; nothing was written\n",
       1, nullptr},
      {"a quote left open", "disable 15\nchnode 15 pwd 'x\n", "", "tarvik: batch line 2: a quote is not closed\n", 1,
       nullptr},
      {"an option on a line", "disable 15\nlist nodes --json\n", "",
       "tarvik: batch line 2: options go before the word batch, not on its lines: '--json'\n", 1, nullptr},
      {"after -- a word is no option", "chnode 15 -- level -5\n", "",
       "Incorrect level value '-5' ignored\ntarvik: batch line 1: chnode 15 -- level -5; nothing was written\n", 1,
       nullptr},
      {"undo is no line of a batch", "disable 15\nundo\n", "", "tarvik: batch line 2: undo cannot be a line of a batch\n",
       1, nullptr},
      {"an area edit, then the table shrinks under it",
       "charea ECHO.* M\nrmarea ECHO.TWO\n", "Area ECHO.TWO removed\n", "", 0,
       [](fixture::Config& c) {
         // Flag M is bit 0x20. The first line sets it on both areas, but ECHO.TWO is gone by the
         // time of the save, so only ECHO.ONE shows it.
         c.areas[0].flags = static_cast<uint8_t>(c.areas[0].flags | 0x20);
         c.areas = {c.areas[0]};
       }},
      {"@file lists work", "subscribe 20 @list\n", "20 subscribed to ECHO.TWO\n", "", 0,
       [](fixture::Config& c) { c.nodes[1].areas = {1}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool from_stdin : {false, true}) {
      // A fresh directory for each run, because a saved batch would change the starting point of
      // the next one.
      CommandDir dir;
      fixture::Config config = batch_config(dir);
      const std::vector<uint8_t> old_bytes = install(dir, config);
      // Written for every case though only the @list case reads it, which is why "list" is among
      // the extras below.
      dir.write_text("list", "ECHO.TWO\n");
      RunOptions options;
      std::vector<std::string> args = {"batch"};
      if (from_stdin) {
        options.stdin_text = c.script;
        args.push_back("-");
      } else {
        dir.write_text("script", c.script);
        args.push_back("script");
      }
      expect_output(dir.run(args, options), c.out, c.err, c.exit_code);
      // An empty std::function counts as false, so nullptr in the table selects the branch where
      // nothing may be saved.
      if (c.change) {
        // Edits the configuration that was installed, so everything the script did not touch must
        // come out as it was.
        c.change(config);
        std::vector<std::string> extras = {"list"};
        // On standard input there is no script file in the directory to account for.
        if (!from_stdin) extras.push_back("script");
        expect_saved(dir, old_bytes, fixture::build(config), extras);
      } else {
        EXPECT_TRUE(same_bytes(dir.config(), old_bytes)) << "fastecho.cfg";
        // A batch that saves nothing must not replace the earlier backup either.
        EXPECT_TRUE(same_bytes(dir.read_file("fastecho.bak"), stale_backup())) << "fastecho.bak";
      }
    }
  }
}

// The script and its reading: a missing script is refused before anything is
// opened; from standard input "@-" cannot be a list; without a word the
// script is standard input.
TEST(Batch, WhereTheScriptComesFrom) {
  CommandDir dir;
  const std::vector<uint8_t> old_bytes = install(dir, batch_config(dir));
  expect_output(dir.run({"batch", "nosuch"}), "", "Can't open nosuch: No such file or directory!\n", 1);
  RunOptions options;
  // The script already occupies standard input here, so the mask list has nowhere to come from.
  options.stdin_text = "subscribe 20 @-\n";
  expect_output(dir.run({"batch"}, options), "",
                "tarvik: batch line 1: @- reads standard input, which holds the batch itself\n", 1);
  // Checked before the last run, which is the one that does write to this directory.
  expect_untouched(dir, old_bytes);
  // From a file, "@-" is standard input as on the command line.
  dir.write_text("script", "subscribe 20 @-\n");
  // With the script in a file, standard input is free to carry the mask list, and ECHO.TWO is all
  // that node 20 gets.
  options.stdin_text = "ECHO.TWO\n";
  expect_output(dir.run({"batch", "script"}, options), "20 subscribed to ECHO.TWO\n", "", 0);
}

// A dry run of a batch prints every line's output, then the records the whole
// batch would change, and writes nothing.
TEST(Batch, DryRunShowsTheWholeBatch) {
  CommandDir dir;
  const std::vector<uint8_t> old_bytes = install(dir, batch_config(dir));
  dir.write_text("script", "disable 15\nsubscribe 20 ECHO.*\naddnode 30 Joe pw '' A 5\n");
  // The subscribe messages come first, as the lines run; disable and addnode print nothing of
  // their own. The record lines follow, one for each of the three nodes touched.
  expect_output(dir.run({"-n", "batch", "script"}),
                "20 subscribed to ECHO.ONE\n20 subscribed to ECHO.TWO\n"
                "would change node 7:4321/15: passive no -> yes\n"
                "would change node 7:4321/20: +ECHO.ONE +ECHO.TWO\n"
                "would add node 7:4321/30\n",
                "Dry run: nothing was written\n", 0);
  EXPECT_TRUE(same_bytes(dir.config(), old_bytes));
  EXPECT_TRUE(same_bytes(dir.read_file("fastecho.bak"), stale_backup()));
}

// A batch killed while it saves leaves the old file or the new one, nothing
// in between: killed before the new file takes the name fastecho.cfg, the old
// file stays; after it, the new one is whole.
TEST(Batch, KilledWhileSavingLeavesTheOldFileOrTheNew) {
  SKIP_ON_WINDOWS("the preloaded fault shim");
  struct Kill {
    const char* fault;
    // Tells which side of the switch the kill falls on: at fastecho.prv the new configuration
    // already has its name.
    bool new_file_in_place;
  };
  const Kill kills[] = {
      {"fsync:fastecho.new:PASS:kill", false},
      {"rename:fastecho.new:PASS:kill", false},
      {"rename:fastecho.prv:PASS:kill", true},
  };
  for (const Kill& k : kills) {
    SCOPED_TRACE(k.fault);
    CommandDir dir;
    fixture::Config config = batch_config(dir);
    const std::vector<uint8_t> old_bytes = install(dir, config);
    dir.write_text("script", "disable 15\nsubscribe 20 ECHO.*\n");
    RunOptions options;
    options.fault = k.fault;
    // 137 is 128 + 9, the usual exit code for a process ended by SIGKILL; it proves that the fault
    // struck and the run did not finish normally.
    EXPECT_EQ(dir.run({"batch", "script"}, options).exit_code, 137);
    // The model is edited only now, after old_bytes was taken, so that both possible files are at
    // hand for the comparison.
    config.nodes[0].flags = 0x01;
    config.nodes[1].areas = {0, 1};
    EXPECT_TRUE(same_bytes(dir.config(), k.new_file_in_place ? fixture::build(config) : old_bytes));
  }
}

}  // namespace
