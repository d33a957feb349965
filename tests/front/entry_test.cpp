// The command line through the real binary: the usage text, the argument-count
// rules of every command word, folding, where fastecho.cfg is looked for, which
// command each word reaches with which words, and the break handler.
#include "fecfg/fixture.h"
#include "harness/command_run.h"
#include "harness/expect.h"
#include "harness/long_paths.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Starts the real program with many command lines and checks its output, its exit code and, for
// edits, the bytes of fastecho.cfg. The argument tests run without any configuration, so a command
// that is reached gives itself away by the text of missing_config, while a rejected line prints
// its own message. The routing tests install a file with one node and one area, then compare the
// result with a rebuilt model, with the old bytes minus one record, or with fields read at fixed
// offsets. Expected paths pass through real_dir, because the program reports its own location in
// resolved form.
const char USAGE[] =
    "TARVIK - change fastecho 1.46 cfg in packet mode\n"
    "Version " TARVIK_VERSION "\n"
    "\n"
    "  Usage:\n"
    "tarvik check node <mask> [<mask> ...]\n"
    "tarvik check area <mask> [<mask> ...]\n"
    "tarvik subscribe <node> <mask> [<mask> ...]\n"
    "tarvik unsubscribe <node> <mask> [<mask> ...]\n"
    "tarvik disable <node>\n"
    "tarvik enable <node>\n"
    "tarvik charea <mask> <flags>\n"
    "tarvik chnode <flags>\n"
    "tarvik rmarea <mask> [<mask> ...]\n"
    "tarvik rmnode <mask> [<mask> ...]\n"
    "tarvik addarea <name> <desc> <group> <type> <storage>\n"
    "tarvik addnode <node> <sysop> <passwd> <attrib> <groups> <security> [<pkt passwd>]\n"
    "tarvik list areas <mask> [[!]<param> ...]\n"
    "\n"
    "@<filename> means get list of masks from file\n"
    "\n"
    "  area flags:  (!<flag> - switch off)\n"
    "M - mandatory,\n"
    "S - keep seen-byes\n"
    "T - tiny seen-byes\n"
    "C - CPD\n"
    "R - remote changes\n"
    "H - hide area\n"
    "P - passive\n"
    "G[A-Z] - group\n"
    "\n"
    "  Node flags:\n"
    "pwd <passwd>    - set passwd\n"
    "pktpwd <passwd> - set pkt passwd\n"
    "attr <attr>     - set arcmail attr\n"
    "groups <groups> - set available groups\n"
    "level <level>   - set security level\n"
    "arcsize <size>  - set maximum arcmail size\n"
    "\n"
    "tarvik list nodes [<mask> ...]\n"
    "tarvik check config\n"
    "tarvik undo\n"
    "tarvik batch [<file> | -]\n"
    "tarvik diff [<old> [<new>]]\n"
    "tarvik dump\n"
    "tarvik load <file> | -\n"
    "tarvik edit\n"
    "\n"
    "  Options (before or after the command word; -- ends them):\n"
    "-c, --config <path>  fastecho.cfg or its directory (also TARVIK_CONFIG)\n"
    "-n, --dry-run        show what an edit would change, write nothing\n"
    "--json               a report as a JSON document\n"
    "--charset <name>     the code page of the file's texts (also TARVIK_CHARSET)\n"
    "--wait <seconds>     wait at most this long for FastEcho (also TARVIK_WAIT)\n"
    "--force              load even when the file changed since the dump\n"
    "-h, --help           this text\n"
    "--version            the version\n"
    "\n"
    "See man tarvik for the environment and exit codes.\n";

// The directory as the running program sees itself (/proc/self/exe has no
// symbolic links in it).
std::string real_dir(const CommandDir& dir, const std::string& sub = "") {
  // An empty sub means the test directory itself.
  std::string path = sub.empty() ? dir.path() : dir.file_path(sub);
  char resolved[PATH_MAX];
  // realpath fails for a path that does not exist; the unresolved path is then returned, so call
  // this once the directory is there.
  return ::realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

// What a command prints when it starts and finds no fastecho.cfg beside the
// program: proof that the command was called and that it looked where it
// should, and how to name another configuration.
std::string missing_config(const std::string& dir) {
  // dir comes without a separator at its end, since the separator is added here.
  std::string cfg = dir + host_form("/fastecho.cfg");
  return "Can't open " + cfg + ": No such file or directory!\n"
         "tarvik: no configuration beside the program; name it with -c PATH or TARVIK_CONFIG\n";
}

// Makes the label for a failure trace, nothing that is run. Words are not quoted, so an empty
// first word vanishes: {"", "x"} reads "tarvik x".
std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
  return "tarvik " + text;
}

// USAGE_0: help asked for. USAGE_1: a line the tool cannot take: the message
// on standard error, the usage text on standard output, exit 1. REFUSED: a
// word too many: the message alone, exit 1. CALLED: the command ran (and
// found no configuration).
enum class Outcome { USAGE_0, USAGE_1, REFUSED, CALLED };

// The default for err lets USAGE_0 and CALLED rows leave it out.
struct CountCase {
  std::vector<std::string> args;
  Outcome outcome;
  std::string err = "";  // the message of USAGE_1 and REFUSED, without "tarvik: " and the newline
};

// Each row gives the words after the program name and how the line must end. A surplus word is not
// treated alike everywhere: addarea and undo answer with the usage text, while disable, enable,
// addnode and check config refuse with the message alone. A new command word needs rows for too
// few, enough and too many words.
TEST(Entry, ArgumentCountsOfEveryCommandWord) {
  const CountCase cases[] = {
      // Help asked for: success, wherever the option stands.
      {{}, Outcome::USAGE_0},
      {{"-h"}, Outcome::USAGE_0},
      {{"--help"}, Outcome::USAGE_0},
      {{"help"}, Outcome::USAGE_0},
      {{"HELP"}, Outcome::USAGE_0},
      {{"help", "check"}, Outcome::USAGE_0},
      {{"-c", "elsewhere", "help"}, Outcome::USAGE_0},
      {{"-c", "elsewhere", "--help"}, Outcome::USAGE_0},
      {{"check", "node", "--help"}, Outcome::USAGE_0},
      // A command word with nothing after it (an unquoted empty variable in a
      // script) or an unknown word alone: an incomplete line, a failure.
      {{"check"}, Outcome::USAGE_1, "check needs node, area or config"},
      {{"disable"}, Outcome::USAGE_1, "disable needs a node address"},
      {{"enable"}, Outcome::USAGE_1, "enable needs a node address"},
      {{"rmarea"}, Outcome::USAGE_1, "rmarea needs an area mask"},
      {{"list"}, Outcome::USAGE_1, "list needs areas or nodes"},
      {{"nonsense"}, Outcome::USAGE_1, "unknown command 'nonsense'"},
      {{""}, Outcome::USAGE_1, "unknown command ''"},
      {{"-"}, Outcome::USAGE_1, "unknown command '-'"},
      // Options that are not known or lack their value; options alone.
      {{"-c"}, Outcome::USAGE_1, "option '-c/--config' needs a path"},
      {{"--config"}, Outcome::USAGE_1, "option '-c/--config' needs a path"},
      {{"-c", ""}, Outcome::USAGE_1, "option '-c/--config' needs a path"},
      {{"--config="}, Outcome::USAGE_1, "option '-c/--config' needs a path"},
      {{"--charset"}, Outcome::USAGE_1, "option '--charset' needs a character set"},
      {{"--wait="}, Outcome::USAGE_1, "option '--wait' needs a number of seconds"},
      {{"--wait", "soon", "check", "node", "*"}, Outcome::USAGE_1,
       "--wait needs a number of seconds (0 to 86400), not 'soon'"},
      {{"--wait", "86401", "check", "node", "*"}, Outcome::USAGE_1,
       "--wait needs a number of seconds (0 to 86400), not '86401'"},
      {{"-x", "check", "node", "*"}, Outcome::USAGE_1, "unknown option '-x'"},
      {{"-nx", "check", "node", "*"}, Outcome::USAGE_1, "unknown option '-x'"},
      {{"--jsn", "check", "node", "*"}, Outcome::USAGE_1, "unknown option '--jsn'"},
      {{"--json=yes", "check", "node", "*"}, Outcome::USAGE_1, "unknown option '--json=yes'"},
      {{"check", "node", "*", "--jsn"}, Outcome::USAGE_1, "unknown option '--jsn'"},
      {{"-c", "elsewhere"}, Outcome::USAGE_1, "no command given"},
      {{"--"}, Outcome::USAGE_1, "no command given"},
      {{"-n"}, Outcome::USAGE_1, "no command given"},
      {{"--", "-c", "x", "check", "node", "*"}, Outcome::USAGE_1, "unknown command '-c'"},
      {{"--", "check", "node", "*"}, Outcome::CALLED},
      {{"check", "--", "node", "*"}, Outcome::CALLED},
      // Words that name no command.
      {{"nonsense", "x"}, Outcome::USAGE_1, "unknown command 'nonsense'"},
      {{"lst", "nodes"}, Outcome::USAGE_1, "unknown command 'lst'"},
      {{"", "x"}, Outcome::USAGE_1, "unknown command ''"},
      {{"checks", "node", "*"}, Outcome::USAGE_1, "unknown command 'checks'"},
      {{"chec", "node", "*"}, Outcome::USAGE_1, "unknown command 'chec'"},
      {{"check ", "node", "*"}, Outcome::USAGE_1, "unknown command 'check '"},
      {{"add", "x"}, Outcome::USAGE_1, "unknown command 'add'"},
      // check: two more words, the first "node" or "area"; or "config" alone.
      {{"check", "node"}, Outcome::USAGE_1, "check node needs a node mask"},
      {{"check", "area"}, Outcome::USAGE_1, "check area needs an area mask"},
      {{"check", "nodes", "all"}, Outcome::USAGE_1, "unknown command 'check nodes'"},
      {{"check", "areas", "all"}, Outcome::USAGE_1, "unknown command 'check areas'"},
      {{"check", "x", "all"}, Outcome::USAGE_1, "unknown command 'check x'"},
      {{"check", "node", "all"}, Outcome::CALLED},
      {{"check", "area", "all"}, Outcome::CALLED},
      {{"check", "node", "1", "2", "3"}, Outcome::CALLED},
      {{"check", "config"}, Outcome::CALLED},
      {{"check", "config", "extra"}, Outcome::REFUSED, "too many words for check config: 'extra'"},
      // subscribe / unsubscribe: a node and at least one mask.
      {{"subscribe", "15"}, Outcome::USAGE_1, "subscribe needs a node address and an area mask"},
      {{"unsubscribe", "15"}, Outcome::USAGE_1, "unsubscribe needs a node address and an area mask"},
      {{"subscribe", "15", "*"}, Outcome::CALLED},
      {{"unsubscribe", "15", "A", "B"}, Outcome::CALLED},
      // One address for these, and nothing after it.
      {{"disable", "15"}, Outcome::CALLED},
      {{"disable", "15", "extra"}, Outcome::REFUSED, "too many words for disable: 'extra'"},
      {{"enable", "15"}, Outcome::CALLED},
      {{"enable", "15", "16", "17"}, Outcome::REFUSED, "too many words for enable: '16'"},
      // A mask and flags; a node and parameters.
      {{"charea", "*"}, Outcome::USAGE_1, "charea needs an area mask and flags"},
      {{"charea", "*", "M", "!P"}, Outcome::CALLED},
      {{"chnode", "15"}, Outcome::USAGE_1, "chnode needs a node address and a parameter with its value"},
      {{"chnode", "15", "level", "5"}, Outcome::CALLED},
      {{"chnode", "15", "level", "-5"}, Outcome::USAGE_1, "unknown option '-5'"},
      {{"rmarea", "x"}, Outcome::CALLED},
      {{"rmnode", "x"}, Outcome::CALLED},
      {{"rmnode", "x", "y"}, Outcome::CALLED},
      // addarea: five or six words.
      {{"addarea", "a", "b", "c", "d"}, Outcome::USAGE_1,
       "addarea needs a name, a description, a group, a type and a storage"},
      {{"addarea", "NAME", "Desc", "A", "echomail", "passthru"}, Outcome::CALLED},
      {{"addarea", "NAME", "Desc", "A", "echomail", "passthru", "value"}, Outcome::CALLED},
      {{"addarea", "a", "b", "c", "d", "e", "f", "g"}, Outcome::USAGE_1, "too many words for addarea: 'g'"},
      // addnode: six words, or seven with the packet password.
      {{"addnode", "2:5020/1", "Sysop", "pw", "N", "A"}, Outcome::USAGE_1,
       "addnode needs a node address, a sysop name, a password, attributes, groups and a security level"},
      {{"addnode", "2:5020/1", "Sysop", "pw", "N", "A", "10"}, Outcome::CALLED},
      {{"addnode", "2:5020/1", "Sysop", "pw", "N", "A", "10", "pkt"}, Outcome::CALLED},
      {{"addnode", "2:5020/1", "Sysop", "pw", "N", "A", "10", "pkt", "extra"}, Outcome::REFUSED,
       "too many words for addnode: 'extra'"},
      // list: "areas" and a mask, or "nodes".
      {{"list", "areas"}, Outcome::USAGE_1, "list areas needs an area mask"},
      {{"list", "area", "*"}, Outcome::USAGE_1, "unknown command 'list area'"},
      {{"list", "node", "*"}, Outcome::USAGE_1, "unknown command 'list node'"},
      {{"list", "areas", "*"}, Outcome::CALLED},
      {{"list", "areas", "*", "passive"}, Outcome::CALLED},
      {{"list", "nodes"}, Outcome::CALLED},
      // undo: nothing after it.
      {{"undo", "now"}, Outcome::USAGE_1, "too many words for undo: 'now'"},
  };
  // No fastecho.cfg anywhere: a command that is called says so and ends with 1.
  CommandDir dir;
  // Computed once, as one directory serves the whole table: no row may leave a configuration
  // there, so the message is the same for every CALLED row.
  const std::string called_err = missing_config(real_dir(dir));
  for (const CountCase& c : cases) {
    SCOPED_TRACE(joined(c.args));
    RunResult run = dir.run(c.args);
    // Without a message in the row the expected error text is empty, so help that was asked for
    // must keep standard error silent.
    const std::string message = c.err.empty() ? "" : "tarvik: " + c.err + "\n";
    switch (c.outcome) {
      case Outcome::USAGE_0:
      // The usage text goes to standard output in both cases; only the message and the exit code
      // tell a failure from a request for help.
      case Outcome::USAGE_1:
        EXPECT_EQ(run.out, USAGE);
        EXPECT_EQ(run.err, message);
        EXPECT_EQ(run.exit_code, c.outcome == Outcome::USAGE_0 ? 0 : 1);
        break;
      // Standard output must stay empty here, which is what separates this outcome from USAGE_1.
      case Outcome::REFUSED:
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, message);
        EXPECT_EQ(run.exit_code, 1);
        break;
      // The exit code is 1 as for a rejected line, so it is the error text that proves the command
      // was reached.
      case Outcome::CALLED:
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, called_err);
        EXPECT_EQ(run.exit_code, 1);
        break;
    }
  }
}

// Both the command word and the word after it are folded, in capitals or mixed case. As no
// configuration exists, the missing_config message shows that the folded words found their
// command.
TEST(Entry, CommandWordsAreFoldedToLowerCase) {
  CommandDir dir;
  const std::string called_err = missing_config(real_dir(dir));
  const std::vector<std::vector<std::string>> called = {
      {"CHECK", "NODE", "all"}, {"Check", "Node", "all"},   {"check", "AREA", "*"},
      {"LIST", "Areas", "*"},   {"DISABLE", "15"},          {"RmArea", "x"},
      {"ADDNODE", "2:5020/1", "Sysop", "pw", "N", "A", "10"},
  };
  for (const auto& args : called) {
    SCOPED_TRACE(joined(args));
    RunResult run = dir.run(args);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, called_err);
    EXPECT_EQ(run.exit_code, 1);
  }
  // Folding must not loosen the match: NODES becomes nodes, which is still not a word that check
  // knows.
  RunResult run = dir.run({"CHECK", "NODES", "all"});
  EXPECT_EQ(run.out, USAGE);
  EXPECT_EQ(run.exit_code, 1);
}

TEST(Entry, ConfigurationIsLookedForBesideTheProgram) {
  CommandDir dir;
  dir.make_dir("work");
  // A decoy in the working directory. If the program looked there, it would find this file and the
  // message about a missing one would not appear.
  dir.write_text("work/fastecho.cfg", "not the one");
  RunOptions options;
  // The program stands in bin while it runs from work, so the two candidate directories differ.
  options.binary_name = "bin/tarvik";
  options.cwd = "work";
  RunResult run = dir.run({"check", "node", "*"}, options);
  EXPECT_EQ(run.out, "");
  // The error names bin, the program's directory, and not work.
  EXPECT_EQ(run.err, missing_config(real_dir(dir, "bin")));
  EXPECT_EQ(run.exit_code, 1);
}

TEST(Entry, ProgramPathTooLongIsRefused) {
  SKIP_ON_WINDOWS("the program's name is measured without .exe, and Windows starts no program from a path over 260 characters");
  CommandDir dir;
  // The directory alone is longer than a configuration path may be.
  std::string sub;
  while (dir.path().size() + sub.size() < 300) sub += std::string(60, 'd') + "/";
  // sub grows by 61 characters at a time, so each directory name stays short while the whole
  // passes the limit. With a base of 20 characters, five rounds give 325.
  RunOptions options;
  options.binary_name = sub + "tarvik";
  RunResult run = dir.run({"check", "node", "*"}, options);
  EXPECT_EQ(run.out, "");
  // sub ends with a slash that realpath drops, so the separator before the program name is added
  // again.
  EXPECT_EQ(run.err, "Program path too long: " + real_dir(dir, sub) + "/tarvik!\n");
  EXPECT_EQ(run.exit_code, 1);
  // Help needs no path, and neither does a configuration named on the line.
  run = dir.run({"--help"}, options);
  EXPECT_EQ(run.out, USAGE);
  EXPECT_EQ(run.exit_code, 0);
  run = dir.run({"-c", ".", "check", "node", "*"}, options);
  // A path given with -c is used as written: "." is not resolved, and the hint about naming a
  // configuration does not follow, since one was named.
  EXPECT_EQ(run.err, "Can't open ./fastecho.cfg: No such file or directory!\n");
  EXPECT_EQ(run.exit_code, 1);
}

TEST(Entry, LongProgramNameIsRefusedThoughItsDirectoryIsShort) {
  SKIP_ON_WINDOWS("the program's name is measured without .exe, and Windows starts no program from a path over 260 characters");
  CommandDir dir;
  // fastecho.cfg would fit beside the program; the program's own path does not.
  const std::string name(std::max<size_t>(1, 256 - real_dir(dir).size()), 't');
  // 255 is the longest single file name common file systems take; beyond it the program could not
  // be created under this name.
  ASSERT_LE(name.size(), 255u);
  RunOptions options;
  // With a directory of 30 characters the name gets 226, and 30 + 1 + 226 is 257, over the limit
  // of 255. The configuration path would be only 30 + 13 = 43 characters.
  options.binary_name = name;
  RunResult run = dir.run({"check", "node", "*"}, options);
  const std::string program = real_dir(dir) + "/" + name;
  // Guards the setup: with a shorter path the program would rightly start, and the test would
  // prove nothing.
  ASSERT_GT(program.size(), 255u);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Program path too long: " + program + "!\n");
  EXPECT_EQ(run.exit_code, 1);
}

// Tests both sides of the limit. The configuration path is made exactly 255 and then 256
// characters long, and only the second may be refused.
TEST(Entry, ConfigurationPathOfAtMost255Characters) {
  SKIP_ON_WINDOWS("the program's name is measured without .exe, and Windows starts no program from a path over 260 characters");
  // The program's own path fits; only fastecho.cfg beside it may not.
  const std::string cfg_name = "/fastecho.cfg";
  for (size_t config_length : {size_t{255}, size_t{256}}) {
    SCOPED_TRACE(config_length);
    CommandDir dir;
    // Lengths are counted on the resolved path, because that is the one the program measures; a
    // symbolic link in the way would shift the boundary.
    const std::string base = real_dir(dir);
    // Leaves at least one character for sub. The sizes are unsigned, so without this check a long
    // base would make the next subtraction wrap around.
    ASSERT_GT(config_length - cfg_name.size(), base.size() + 1);
    // With a base of 30 characters and a target of 255, sub gets 255 - 13 - 30 - 1 = 211
    // characters, where 13 is the length of "/fastecho.cfg".
    const std::string sub = path_of_length(config_length - cfg_name.size() - base.size() - 1);
    // The one-letter name keeps the program's path 11 characters shorter than the configuration's,
    // 244 or 245, so a refusal can only come from the configuration path.
    const std::string program = base + "/" + sub + "/t";
    ASSERT_EQ((base + "/" + sub + cfg_name).size(), config_length);
    ASSERT_LE(program.size(), 255u);
    RunOptions options;
    options.binary_name = sub + "/t";
    RunResult run = dir.run({"check", "node", "*"}, options);
    EXPECT_EQ(run.out, "");
    // At 255 the program goes on and finds no file; at 256 it stops earlier, and its message names
    // the program's path although it is the configuration's that does not fit.
    EXPECT_EQ(run.err, config_length <= 255 ? missing_config(base + "/" + sub) : "Program path too long: " + program + "!\n");
    EXPECT_EQ(run.exit_code, 1);
  }
}

TEST(Entry, BreakDuringTheWaitForTheFile) {
  SKIP_ON_WINDOWS("signals, the preloaded fault shim");
  // Both signals must end the run in the same way.
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    CommandDir dir;
    RunOptions options;
    options.second_ms = 1000;
    options.signal = signal;
    // The signal comes at 300 ms, well inside the 1000 of second_ms, and the expected error text
    // holds the waiting message just once.
    options.signal_after_ms = 300;
    // A file that another program holds is waited for; a missing one is not.
    options.fault = "open:fastecho.cfg:EBUSY";
    RunResult run = dir.run({"check", "node", "*"}, options);
    const std::string cfg = real_dir(dir) + "/fastecho.cfg";
    // The break is reported on standard output, on a line of its own after the leading newline,
    // while the waiting message stays on standard error.
    EXPECT_EQ(run.out, "\nProgram terminated\n");
    EXPECT_EQ(run.err, "Can't open " + cfg + ": Device or resource busy (another copy running?), waiting...\n");
    // An exit code of 4 means the program ended through its own handler; a process killed by the
    // signal would not return it.
    EXPECT_EQ(run.exit_code, 4);
  }
}

// --- which command each word reaches, with which words ---------------------

constexpr uint16_t RECORD_SIZE = 95 + 64;
// The fixed part of the file. The node table does not start right here: a block of variable length
// lies between, see first_node_offset.
constexpr size_t HEADER = 4644;
constexpr size_t AREA_SIZE = 190;

// One node and one area, with the node not subscribed. Keep it at one record each: without() sets
// a table's count to 0, and the offsets counted back from the end of the file rely on a single
// area.
fixture::Config routing_config(const CommandDir& dir) {
  fixture::Config config;
  config.semaphore_dir = dir.file_path("sem");
  config.akas = {{7, 4321, 10, 0}};
  config.packers = {"ZIP"};
  config.node_record_size = RECORD_SIZE;
  fixture::Node node;
  node.address = {7, 4321, 15, 0};
  node.sysop_name = "Ann";
  config.nodes = {node};
  fixture::Area area;
  area.name = "ECHO";
  // This is the number a node's areas list refers to, so areas = {0} means subscribed to ECHO.
  area.number = 0;
  area.storage = 7;
  area.board = 0x4000;
  config.areas = {area};
  return config;
}

// Returns the bytes as written, for tests that compare the file with its state before the run.
std::vector<uint8_t> install(const CommandDir& dir, const fixture::Config& config) {
  std::vector<uint8_t> bytes = fixture::build(config);
  dir.write_config(bytes);
  // An edit needs the semaphore directory to exist, and the check lets install run when a test has
  // already made it.
  if (!dir.exists("sem")) dir.make_dir("sem");
  return bytes;
}

// Reads up to the first zero byte or the end of the file. It knows no field length, so a field
// without a closing zero would run on into the next one. An offset past the end gives an empty
// string.
std::string text_at(const std::vector<uint8_t>& bytes, size_t offset) {
  std::string text;
  while (offset < bytes.size() && bytes[offset] != 0) text += static_cast<char>(bytes[offset++]);
  return text;
}

// The old bytes without one record, and with the header's count of that table
// lowered to 0 (the tables here hold one record each).
std::vector<uint8_t> without(std::vector<uint8_t> bytes, size_t offset, size_t size, size_t count_offset) {
  // bytes is a copy, so the caller's old file stays whole. The count lies in the header, before
  // the erased record, so its offset still holds after the erase.
  bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
              bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
  // The count takes two bytes, and both are cleared.
  bytes[count_offset] = 0;
  bytes[count_offset + 1] = 0;
  return bytes;
}

size_t first_node_offset(const std::vector<uint8_t>& bytes) {
  // The last four header bytes hold the length of the block before the node table, lowest byte
  // first. Bytes 16, 1, 0, 0 mean 16 + 256 = 272, so the nodes start at 4644 + 272 = 4916. Each
  // byte is widened before its shift, so that the one moved by 24 bits cannot run into the sign
  // bit of an int.
  return HEADER + (size_t{bytes[4640]} | size_t{bytes[4641]} << 8 | size_t{bytes[4642]} << 16 | size_t{bytes[4643]} << 24);
}

// Proves the routing by effect: each word must change the one thing its command is for and leave
// every other byte of the file alone.
TEST(Entry, EachEditingWordReachesItsCommand) {
  using Model = std::vector<uint8_t> (*)(fixture::Config config, std::vector<uint8_t> old);
  // expected receives both the configuration and the old bytes, and each model uses the one it
  // needs.
  struct Case {
    std::vector<std::string> args;
    uint8_t start_flags;  // the node's flags before the run
    Model expected;
  };
  // Edits to a record change the model and build it anew. The two removals cut the record out of
  // the old bytes instead: the node at its computed offset with its count at 6, the area as the
  // last 190 bytes with its count at 8.
  const Case cases[] = {
      {{"disable", "15"}, 0x00,
       [](fixture::Config c, std::vector<uint8_t>) { c.nodes[0].flags = 0x01; return fixture::build(c); }},
      {{"enable", "15"}, 0x01,
       [](fixture::Config c, std::vector<uint8_t>) { c.nodes[0].flags = 0x00; return fixture::build(c); }},
      {{"subscribe", "15", "ECHO"}, 0,
       [](fixture::Config c, std::vector<uint8_t>) { c.nodes[0].areas = {0}; return fixture::build(c); }},
      {{"chnode", "15", "level", "7"}, 0,
       [](fixture::Config c, std::vector<uint8_t>) { c.nodes[0].security_level = 7; return fixture::build(c); }},
      {{"charea", "ECHO", "P"}, 0,
       [](fixture::Config c, std::vector<uint8_t>) { c.areas[0].flags = 0x08; return fixture::build(c); }},
      {{"rmnode", "7:4321/15"}, 0,
       [](fixture::Config, std::vector<uint8_t> old) { return without(old, first_node_offset(old), RECORD_SIZE, 6); }},
      {{"rmarea", "ECHO"}, 0,
       [](fixture::Config, std::vector<uint8_t> old) { return without(old, old.size() - AREA_SIZE, AREA_SIZE, 8); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    CommandDir dir;
    fixture::Config config = routing_config(dir);
    // enable has to start from a passive node, otherwise there would be nothing to change and the
    // run would not show that it was reached.
    config.nodes[0].flags = c.start_flags;
    const std::vector<uint8_t> old = install(dir, config);
    RunResult run = dir.run(c.args);
    // None of these edits gives cause for a warning, so any error text is a failure.
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_BYTES_EQ(c.expected(config, old), dir.config());
  }

  // unsubscribe takes the bit away again.
  CommandDir dir;
  fixture::Config config = routing_config(dir);
  // The starting state here is a subscribed node, which the table above does not offer.
  config.nodes[0].areas = {0};
  install(dir, config);
  RunResult run = dir.run({"unsubscribe", "15", "ECHO"});
  EXPECT_EQ(run.exit_code, 0);
  // With the area taken out of the model, the whole file must equal one built without the
  // subscription.
  config.nodes[0].areas = {};
  EXPECT_BYTES_EQ(fixture::build(config), dir.config());
}

// Runs addnode with and without its last word and reads the new record back at fixed offsets, to
// show that each word lands in its own field.
TEST(Entry, AddWordsPassTheirOptionalLastWord) {
  struct Case {
    std::vector<std::string> args;
    std::string pkt_password;  // of the new node
  };
  const Case nodes[] = {
      {{"addnode", "2:5020/1", "Bob", "pw", "N", "A", "10"}, ""},
      {{"addnode", "2:5020/1", "Bob", "pw", "N", "A", "10", "pkt"}, "PKT"},
  };
  for (const Case& c : nodes) {
    SCOPED_TRACE(joined(c.args));
    CommandDir dir;
    install(dir, routing_config(dir));
    RunResult run = dir.run(c.args);
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(run.exit_code, 0);
    const std::vector<uint8_t> file = dir.config();
    // The file must be long enough for two nodes and one area, or the subtraction below would not
    // point at a new record.
    ASSERT_GT(file.size(), HEADER + AREA_SIZE + 2u * RECORD_SIZE);
    // The area table ends the file and still has one record, so the new node lies 190 + 159 = 349
    // bytes before the end.
    const size_t record = file.size() - AREA_SIZE - RECORD_SIZE;  // the node table's new last record
    EXPECT_EQ(text_at(file, record + 59), "Bob");
    // Passwords are stored in capitals, so pw is read back as PW and pkt as PKT.
    EXPECT_EQ(text_at(file, record + 36), "PW");
    // Without the optional word this field must be empty and must not take over the session
    // password.
    EXPECT_EQ(text_at(file, record + 27), c.pkt_password);
  }

  // The sixth word of addarea is its storage value: the HMB board here.
  CommandDir dir;
  install(dir, routing_config(dir));
  RunResult run = dir.run({"addarea", "NEW", "Desc", "A", "echomail", "HMB", "5"});
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(run.exit_code, 0);
  const std::vector<uint8_t> file = dir.config();
  // Guards the subtraction that follows.
  ASSERT_GT(file.size(), 2 * AREA_SIZE);
  // A new area goes to the end of its table, which is the end of the file.
  const size_t area = file.size() - AREA_SIZE;
  EXPECT_EQ(text_at(file, area), "NEW");
  EXPECT_EQ(text_at(file, area + 138), "Desc");
  // The board number takes two bytes, low byte first: 5 is stored as 5, 0.
  EXPECT_EQ(file[area + 52] | (file[area + 53] << 8), 5);
}

// The three reports share one directory, as none of them changes the file. Each is recognised by
// text of its own rather than by its whole output, so changes in layout do not break this test.
TEST(Entry, EachReportingWordReachesItsCommand) {
  CommandDir dir;
  install(dir, routing_config(dir));
  RunResult node = dir.run({"check", "node", "15"});
  RunResult area = dir.run({"check", "area", "ECHO"});
  RunResult list = dir.run({"list", "areas", "ECHO"});
  for (const RunResult* run : {&node, &area, &list}) {
    EXPECT_EQ(run->err, "");
    EXPECT_EQ(run->exit_code, 0);
    EXPECT_FALSE(run->out.empty());
  }
  // The short address 15 on the command line is printed in full.
  EXPECT_NE(node.out.find("Address: 7:4321/15\n"), std::string::npos) << node.out;
  EXPECT_NE(area.out.find("AreaName: ECHO\n"), std::string::npos) << area.out;
  EXPECT_NE(list.out.find("ECHO"), std::string::npos) << list.out;
  // Finding the text alone would not show that the words lead to different reports, so the
  // neighbouring outputs must also differ.
  EXPECT_NE(node.out, area.out);
  EXPECT_NE(area.out, list.out);
  // Folded words and the mask "all" give the same report.
  EXPECT_EQ(dir.run({"CHECK", "Node", "all"}).out, dir.run({"check", "node", "*"}).out);
}

// A run that is stopped while another program's semaphore blocks it must leave the directory and
// the configuration as they were.
TEST(Entry, BreakDuringTheSemaphoreWaitLeavesNoSemaphore) {
  SKIP_ON_WINDOWS("signals");
  CommandDir dir;
  install(dir, routing_config(dir));
  // Another program's busy semaphore keeps the run waiting.
  dir.write_text("sem/FEBUSY.9", "");
  // Three hours and one minute, 10860 seconds: the extra minute keeps the age at three full hours
  // when the program works it out.
  dir.set_age("sem/FEBUSY.9", 3 * 3600 + 60);
  const std::vector<uint8_t> before = dir.config();
  RunOptions options;
  options.second_ms = 1000;
  options.signal = SIGTERM;
  // Sent while the run is still waiting, so the edit never gets as far as a save.
  options.signal_after_ms = 300;
  RunResult run = dir.run({"disable", "15"}, options);
  EXPECT_EQ(run.out, "\nProgram terminated\n");
  EXPECT_EQ(run.err, "Fastecho busy, waiting...\nWaiting for " + dir.file_path("sem") +
                         "/FEBUSY.9, made 3 hours ago\n");
  EXPECT_EQ(run.exit_code, 4);
  // Only the other program's file may be left: nothing of this run's own, and the foreign one not
  // removed.
  EXPECT_EQ(dir.list("sem"), std::vector<std::string>{"FEBUSY.9"});
  EXPECT_BYTES_EQ(before, dir.config());
}

// Options stand anywhere on the line: after the command word they mean what
// they mean before it, short ones combine, and values come with "=" too.
TEST(Entry, OptionsAmongTheCommandsWords) {
  CommandDir dir;
  install(dir, routing_config(dir));
  fixture::Config other = routing_config(dir);
  // Bob in place of Ann is what tells the two configurations apart: his name in a report proves
  // that the file in fe was read.
  other.nodes[0].sysop_name = "Bob";
  dir.make_dir("fe");
  dir.write_file("fe/fastecho.cfg", fixture::build(other));
  // The reference for the next two runs, which move the option to the end and between the two
  // command words.
  const RunResult json = dir.run({"--json", "list", "nodes"});
  EXPECT_EQ(json.exit_code, 0);
  EXPECT_EQ(dir.run({"list", "nodes", "--json"}).out, json.out);
  EXPECT_EQ(dir.run({"list", "--json", "nodes"}).out, json.out);
  const RunResult plain = dir.run({"list", "nodes"});
  // Without this check the comparisons above would also pass if the option were ignored
  // everywhere.
  EXPECT_NE(plain.out, json.out);
  const RunResult elsewhere = dir.run({"list", "nodes", "-c", "fe"});
  EXPECT_NE(elsewhere.out.find("Bob"), std::string::npos) << elsewhere.out;
  // A value may be joined to its short option, so -cfe means -c fe.
  EXPECT_EQ(dir.run({"-cfe", "list", "nodes"}).out, elsewhere.out);
  // In a combined group the option that takes a value stands last: n needs none, and c takes the
  // next word, fe. The word 15 must remain the address for disable.
  const RunResult combined = dir.run({"-nc", "fe", "disable", "15"});
  EXPECT_EQ(combined.exit_code, 0);
  EXPECT_EQ(combined.out, "would change node 7:4321/15: passive no -> yes\n");
  EXPECT_EQ(dir.run({"disable", "15", "-nc", "fe"}).out, combined.out);
  // Here the options stand between the command word and its address, which must still be found
  // behind them.
  EXPECT_EQ(dir.run({"disable", "--dry-run", "--config=fe", "15"}).out, combined.out);
}

}  // namespace
