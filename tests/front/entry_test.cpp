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

// Each test runs the program in a directory of its own and judges it by standard output, standard
// error and exit code, and after an edit also by the bytes of fastecho.cfg. The first tests
// install no usable configuration, so the "Can't open" message shows both that a command was
// reached and which path it tried. The later ones install a small configuration with one node and
// one area, then compare the file with a rebuilt fixture, with the old bytes less one record, or
// at fixed record offsets. The break tests send a signal while the program waits and expect exit
// code 4.
const char USAGE[] =
    "TARVIK - change fastecho 1.46 cfg in packet mode\n"
    "Version 0.1          Feb 11 1999\n"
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
    "See man tarvik for options, environment and exit codes.\n";

// The directory as the running program sees itself (/proc/self/exe has no
// symbolic links in it).
std::string real_dir(const CommandDir& dir, const std::string& sub = "") {
  // The path is resolved because the program reports its resolved location, which differs from the
  // test's path when a temporary directory lies behind a symbolic link. If realpath fails, for
  // instance because the directory does not exist yet, the path comes back as given, so callers
  // that pass a subdirectory call this after the run.
  std::string path = sub.empty() ? dir.path() : dir.file_path(sub);
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

// What a command prints when it starts and finds no fastecho.cfg: proof that
// the command was called and that it looked where it should.
std::string missing_config(const std::string& dir) {
  // The directory is used exactly as passed, so a caller passes the resolved form for a file
  // beside the program but "." for one named on the command line. Only the added separator goes
  // through host_form.
  std::string cfg = dir + host_form("/fastecho.cfg");
  return "Can't open " + cfg + ": No such file or directory!\n";
}

// Builds the label for SCOPED_TRACE, nothing that is executed. A space is added only once the text
// is non-empty, so a leading empty argument does not show: {"", "x"} gives "tarvik x".
std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
  return "tarvik " + text;
}

// Both usage outcomes expect the same text and differ only in the exit code, 0 or 1. CALLED also
// ends with 1 here, since the command finds no configuration, so the printed text is what tells it
// from USAGE_1.
enum class Outcome { USAGE_0, USAGE_1, CALLED };

struct CountCase {
  std::vector<std::string> args;
  Outcome outcome;
};

// A case tests only whether the line is accepted, not whether its values make sense: a CALLED
// command stops at the missing file. A change to a word-count rule must be matched by the cases on
// both sides of its limit, such as four, five, six and seven words for addarea.
TEST(Entry, ArgumentCountsOfEveryCommandWord) {
  const CountCase cases[] = {
      // Help asked for: success.
      {{}, Outcome::USAGE_0},
      {{"-h"}, Outcome::USAGE_0},
      {{"--help"}, Outcome::USAGE_0},
      {{"help"}, Outcome::USAGE_0},
      {{"HELP"}, Outcome::USAGE_0},
      {{"help", "check"}, Outcome::USAGE_0},
      {{"-c", "elsewhere", "help"}, Outcome::USAGE_0},
      {{"-c", "elsewhere", "--help"}, Outcome::USAGE_0},
      // A command word with nothing after it (an unquoted empty variable in a
      // script) or an unknown word alone: an incomplete line, a failure.
      {{"check"}, Outcome::USAGE_1},
      {{"disable"}, Outcome::USAGE_1},
      {{"enable"}, Outcome::USAGE_1},
      {{"rmarea"}, Outcome::USAGE_1},
      {{"list"}, Outcome::USAGE_1},
      {{"nonsense"}, Outcome::USAGE_1},
      {{""}, Outcome::USAGE_1},
      {{"-"}, Outcome::USAGE_1},
      // Options that are not known or lack their path; options alone.
      {{"-c"}, Outcome::USAGE_1},
      {{"--config"}, Outcome::USAGE_1},
      {{"-c", ""}, Outcome::USAGE_1},
      {{"--config="}, Outcome::USAGE_1},
      {{"-x", "check", "node", "*"}, Outcome::USAGE_1},
      {{"--conf", "x", "check", "node", "*"}, Outcome::USAGE_1},
      {{"-c", "elsewhere"}, Outcome::USAGE_1},
      {{"--"}, Outcome::USAGE_1},
      {{"--", "-c", "x", "check", "node", "*"}, Outcome::USAGE_1},
      {{"--", "check", "node", "*"}, Outcome::CALLED},
      // Words that name no command.
      {{"nonsense", "x"}, Outcome::USAGE_1},
      {{"", "x"}, Outcome::USAGE_1},
      {{"checks", "node", "*"}, Outcome::USAGE_1},
      {{"chec", "node", "*"}, Outcome::USAGE_1},
      {{"check ", "node", "*"}, Outcome::USAGE_1},
      {{"add", "x"}, Outcome::USAGE_1},
      // check: two more words, the first "node" or "area".
      {{"check", "node"}, Outcome::USAGE_1},
      {{"check", "area"}, Outcome::USAGE_1},
      {{"check", "nodes", "all"}, Outcome::USAGE_1},
      {{"check", "areas", "all"}, Outcome::USAGE_1},
      {{"check", "x", "all"}, Outcome::USAGE_1},
      {{"check", "node", "all"}, Outcome::CALLED},
      {{"check", "area", "all"}, Outcome::CALLED},
      {{"check", "node", "1", "2", "3"}, Outcome::CALLED},
      // subscribe / unsubscribe: a node and at least one mask.
      {{"subscribe", "15"}, Outcome::USAGE_1},
      {{"unsubscribe", "15"}, Outcome::USAGE_1},
      {{"subscribe", "15", "*"}, Outcome::CALLED},
      {{"unsubscribe", "15", "A", "B"}, Outcome::CALLED},
      // One word is enough for these.
      {{"disable", "15"}, Outcome::CALLED},
      {{"disable", "15", "extra"}, Outcome::CALLED},
      {{"enable", "15"}, Outcome::CALLED},
      {{"charea", "*"}, Outcome::CALLED},
      {{"charea", "*", "M", "!P"}, Outcome::CALLED},
      {{"chnode", "15"}, Outcome::CALLED},
      {{"chnode", "15", "level", "5"}, Outcome::CALLED},
      {{"rmarea", "x"}, Outcome::CALLED},
      {{"rmnode", "x"}, Outcome::CALLED},
      {{"rmnode", "x", "y"}, Outcome::CALLED},
      // addarea: five or six words.
      {{"addarea", "a", "b", "c", "d"}, Outcome::USAGE_1},
      {{"addarea", "NAME", "Desc", "A", "echomail", "passthru"}, Outcome::CALLED},
      {{"addarea", "NAME", "Desc", "A", "echomail", "passthru", "value"}, Outcome::CALLED},
      {{"addarea", "a", "b", "c", "d", "e", "f", "g"}, Outcome::USAGE_1},
      // addnode: six words at least.
      {{"addnode", "2:5020/1", "Sysop", "pw", "N", "A"}, Outcome::USAGE_1},
      {{"addnode", "2:5020/1", "Sysop", "pw", "N", "A", "10"}, Outcome::CALLED},
      {{"addnode", "2:5020/1", "Sysop", "pw", "N", "A", "10", "pkt"}, Outcome::CALLED},
      {{"addnode", "2:5020/1", "Sysop", "pw", "N", "A", "10", "pkt", "extra"}, Outcome::CALLED},
      // list: "areas" and a mask.
      {{"list", "areas"}, Outcome::USAGE_1},
      {{"list", "area", "*"}, Outcome::USAGE_1},
      {{"list", "node", "*"}, Outcome::USAGE_1},
      {{"list", "areas", "*"}, Outcome::CALLED},
      {{"list", "areas", "*", "passive"}, Outcome::CALLED},
  };
  // No fastecho.cfg anywhere: a command that is called says so and ends with 1.
  CommandDir dir;
  // Computed once because all cases share this directory, and it must stay without a fastecho.cfg.
  // If one were there, the CALLED cases would go on past the message they expect.
  const std::string called_err = missing_config(real_dir(dir));
  for (const CountCase& c : cases) {
    SCOPED_TRACE(joined(c.args));
    RunResult run = dir.run(c.args);
    switch (c.outcome) {
      case Outcome::USAGE_0:
      case Outcome::USAGE_1:
        // The usage text goes to standard output even when the line is wrong, and standard error
        // stays empty. The text is compared whole, so a change to the program's help needs the
        // same change in USAGE.
        EXPECT_EQ(run.out, USAGE);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.exit_code, c.outcome == Outcome::USAGE_0 ? 0 : 1);
        break;
      case Outcome::CALLED:
        EXPECT_EQ(run.out, "");
        // This is the real proof for CALLED, as the exit code below would be the same for a
        // refused line.
        EXPECT_EQ(run.err, called_err);
        EXPECT_EQ(run.exit_code, 1);
        break;
    }
  }
}

// Covers the command word and the word after it, such as NODE or Areas. As in the count test, the
// missing configuration stops each command before it does any work.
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
  // Folding must not loosen the match: NODES becomes "nodes", which is still not "node", so the
  // usage text appears.
  RunResult run = dir.run({"CHECK", "NODES", "all"});
  EXPECT_EQ(run.out, USAGE);
  EXPECT_EQ(run.exit_code, 1);
}

// The working directory holds a decoy fastecho.cfg and the program's directory holds none. A
// program that looked in the working directory would open the decoy and could not print the
// expected message naming bin.
TEST(Entry, ConfigurationIsLookedForBesideTheProgram) {
  CommandDir dir;
  dir.make_dir("work");
  dir.write_text("work/fastecho.cfg", "not the one");
  RunOptions options;
  options.binary_name = "bin/tarvik";
  options.cwd = "work";
  RunResult run = dir.run({"check", "node", "*"}, options);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, missing_config(real_dir(dir, "bin")));
  EXPECT_EQ(run.exit_code, 1);
}

TEST(Entry, ProgramPathTooLongIsRefused) {
  SKIP_ON_WINDOWS("the program's name is measured without .exe, and Windows starts no program from a path over 260 characters");
  CommandDir dir;
  // The directory alone is longer than a configuration path may be.
  std::string sub;
  while (dir.path().size() + sub.size() < 300) sub += std::string(60, 'd') + "/";
  // The loop above adds 61 characters at a time until the whole path reaches 300. With a test
  // directory of 30 characters it runs five times: 30 + 5 * 61 = 335.
  RunOptions options;
  options.binary_name = sub + "tarvik";
  RunResult run = dir.run({"check", "node", "*"}, options);
  EXPECT_EQ(run.out, "");
  // sub ends with a slash, which realpath drops, so adding "/tarvik" gives a single separator. The
  // directory is resolved after the run.
  EXPECT_EQ(run.err, "Program path too long: " + real_dir(dir, sub) + "/tarvik!\n");
  EXPECT_EQ(run.exit_code, 1);
  // Help needs no path, and neither does a configuration named on the line.
  run = dir.run({"--help"}, options);
  EXPECT_EQ(run.out, USAGE);
  EXPECT_EQ(run.exit_code, 0);
  run = dir.run({"-c", ".", "check", "node", "*"}, options);
  // A directory given with -c is reported as typed, not resolved, so the expected path is
  // "./fastecho.cfg".
  EXPECT_EQ(run.err, missing_config("."));
  EXPECT_EQ(run.exit_code, 1);
}

// The program's own path has to be measured too, not just the configuration path derived from it.
// With a test directory of 30 characters the name gets 226, so the program path is 30 + 1 + 226 =
// 257 characters, while the configuration path is only 30 + 13 = 43.
TEST(Entry, LongProgramNameIsRefusedThoughItsDirectoryIsShort) {
  SKIP_ON_WINDOWS("the program's name is measured without .exe, and Windows starts no program from a path over 260 characters");
  CommandDir dir;
  // fastecho.cfg would fit beside the program; the program's own path does not.
  const std::string name(std::max<size_t>(1, 256 - real_dir(dir).size()), 't');
  // A single file name may usually have at most 255 bytes on Linux, so a longer one could not be
  // created and the run would test nothing.
  ASSERT_LE(name.size(), 255u);
  RunOptions options;
  options.binary_name = name;
  RunResult run = dir.run({"check", "node", "*"}, options);
  const std::string program = real_dir(dir) + "/" + name;
  // Confirms that the path is over the limit before the refusal is expected. Without this, a wrong
  // length calculation would look like a fault in the program.
  ASSERT_GT(program.size(), 255u);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Program path too long: " + program + "!\n");
  EXPECT_EQ(run.exit_code, 1);
}

TEST(Entry, ConfigurationPathOfAtMost255Characters) {
  SKIP_ON_WINDOWS("the program's name is measured without .exe, and Windows starts no program from a path over 260 characters");
  // The program's own path fits; only fastecho.cfg beside it may not.
  const std::string cfg_name = "/fastecho.cfg";
  // The two lengths sit on either side of the limit: at 255 the program goes on and reports a
  // missing file, at 256 it refuses to start.
  for (size_t config_length : {size_t{255}, size_t{256}}) {
    SCOPED_TRACE(config_length);
    CommandDir dir;
    const std::string base = real_dir(dir);
    // Keeps the unsigned subtraction in the next line from wrapping round when the test directory
    // is long, and leaves at least one character for sub.
    ASSERT_GT(config_length - cfg_name.size(), base.size() + 1);
    // Takes away the file name, the base and the slash between base and sub. With a base of 30
    // characters and a target of 255, sub gets 255 - 13 - 30 - 1 = 211, and 30 + 1 + 211 + 13 is
    // 255 again.
    const std::string sub = path_of_length(config_length - cfg_name.size() - base.size() - 1);
    const std::string program = base + "/" + sub + "/t";
    ASSERT_EQ((base + "/" + sub + cfg_name).size(), config_length);
    // The program name is the single letter t, so its path is 11 characters shorter than the
    // configuration path: 244 or 245. That leaves the configuration path as the only possible
    // reason for a refusal.
    ASSERT_LE(program.size(), 255u);
    RunOptions options;
    options.binary_name = sub + "/t";
    RunResult run = dir.run({"check", "node", "*"}, options);
    EXPECT_EQ(run.out, "");
    // The refusal names the program's path, although the path that is too long is the one of
    // fastecho.cfg beside it.
    EXPECT_EQ(run.err, config_length <= 255 ? missing_config(base + "/" + sub) : "Program path too long: " + program + "!\n");
    EXPECT_EQ(run.exit_code, 1);
  }
}

// Both signals must end the wait in the same way, with the notice on standard output and exit code
// 4. The waiting message on standard error shows that the program had reached the wait when the
// signal came.
TEST(Entry, BreakDuringTheWaitForTheFile) {
  SKIP_ON_WINDOWS("signals, the preloaded fault shim");
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    CommandDir dir;
    RunOptions options;
    options.second_ms = 1000;
    options.signal = signal;
    options.signal_after_ms = 300;
    // A file that another program holds is waited for; a missing one is not.
    options.fault = "open:fastecho.cfg:EBUSY";
    RunResult run = dir.run({"check", "node", "*"}, options);
    const std::string cfg = real_dir(dir) + "/fastecho.cfg";
    EXPECT_EQ(run.out, "\nProgram terminated\n");
    EXPECT_EQ(run.err, "Can't open " + cfg + ": Device or resource busy (another copy running?), waiting...\n");
    EXPECT_EQ(run.exit_code, 4);
  }
}

// --- which command each word reaches, with which words ---------------------

constexpr uint16_t RECORD_SIZE = 95 + 64;
// Size of the fixed header, and the base for finding the node table. Its last four bytes, 4640 to
// 4643, hold the length of the data between the header and the first node; see first_node_offset.
constexpr size_t HEADER = 4644;
// Size of one area record. The area table ends the file, so the tests find its last record by
// counting back from the file's size.
constexpr size_t AREA_SIZE = 190;

// One node and one area, with the node not subscribed, give each editing command something to
// change. Keep it at one record per table: without() sets a count to 0, and the removal cases take
// the first node and the last area as the only ones.
fixture::Config routing_config(const CommandDir& dir) {
  fixture::Config config;
  config.semaphore_dir = dir.file_path("sem");
  config.akas = {{7, 4321, 10, 0}};
  config.packers = {"ZIP"};
  // The fixture must write node records of the same size the tests count with, or the offsets
  // worked out from RECORD_SIZE would point into the wrong record.
  config.node_record_size = RECORD_SIZE;
  fixture::Node node;
  node.address = {7, 4321, 15, 0};
  node.sysop_name = "Ann";
  config.nodes = {node};
  fixture::Area area;
  area.name = "ECHO";
  area.number = 0;
  area.storage = 7;
  area.board = 0x4000;
  config.areas = {area};
  return config;
}

// Returns the bytes it wrote so that a test can use them as the state before the run. It also
// creates the semaphore directory that routing_config names, where the semaphore wait test puts
// its file.
std::vector<uint8_t> install(const CommandDir& dir, const fixture::Config& config) {
  std::vector<uint8_t> bytes = fixture::build(config);
  dir.write_config(bytes);
  if (!dir.exists("sem")) dir.make_dir("sem");
  return bytes;
}

// Reads a zero-terminated field. It also stops at the end of the data, so an offset past the end
// gives an empty string and a missing terminator does not read beyond the vector.
std::string text_at(const std::vector<uint8_t>& bytes, size_t offset) {
  std::string text;
  while (offset < bytes.size() && bytes[offset] != 0) text += static_cast<char>(bytes[offset++]);
  return text;
}

// The old bytes without one record, and with the header's count of that table
// lowered to 0 (the tables here hold one record each).
std::vector<uint8_t> without(std::vector<uint8_t> bytes, size_t offset, size_t size, size_t count_offset) {
  // Both counts lie in the header, before any record, so the erase does not move them and
  // count_offset stays valid afterwards. The vector was passed by value, so the caller's old bytes
  // are unchanged.
  bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
              bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
  // The count takes two bytes, and both are cleared.
  bytes[count_offset] = 0;
  bytes[count_offset + 1] = 0;
  return bytes;
}

size_t first_node_offset(const std::vector<uint8_t>& bytes) {
  // The length is stored with the lowest byte first: 0x10 0x01 0x00 0x00 is 16 + 256 = 272, which
  // puts the first node at 4644 + 272 = 4916. The top byte is widened before its shift because a
  // value of 0x80 or more, shifted by 24, does not fit a 32-bit int.
  return HEADER + (bytes[4640] | (bytes[4641] << 8) | (bytes[4642] << 16) | (static_cast<size_t>(bytes[4643]) << 24));
}

// The whole file is compared, so a word that reached the wrong command, or a command that changed
// one byte too many, fails here.
TEST(Entry, EachEditingWordReachesItsCommand) {
  using Model = std::vector<uint8_t> (*)(fixture::Config config, std::vector<uint8_t> old);
  struct Case {
    std::vector<std::string> args;
    uint8_t start_flags;  // the node's flags before the run
    // Works out the expected file from the starting configuration or from the old bytes. Most
    // cases change one field and rebuild; the two removals cut the record out of the old file, so
    // all remaining bytes except the count must be as they were. The lambdas must not capture, or
    // they would not convert to this function pointer.
    Model expected;
  };
  // The extra word after "disable 15" must have no effect, as the model changes only the flags.
  // enable starts from 0x01 because a node that is already enabled would leave nothing to see.
  const Case cases[] = {
      {{"disable", "15", "extra"}, 0x00,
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
    // Must come before install, so that the old file and the configuration given to the model
    // start from the same flags.
    config.nodes[0].flags = c.start_flags;
    const std::vector<uint8_t> old = install(dir, config);
    RunResult run = dir.run(c.args);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_BYTES_EQ(c.expected(config, old), dir.config());
  }

  // unsubscribe takes the bit away again.
  CommandDir dir;
  // This case stands outside the table because the node has to be subscribed before the run, and
  // the table varies only its flags.
  fixture::Config config = routing_config(dir);
  config.nodes[0].areas = {0};
  install(dir, config);
  RunResult run = dir.run({"unsubscribe", "15", "ECHO"});
  EXPECT_EQ(run.exit_code, 0);
  // The same configuration, now without the subscription, serves as the expected result.
  config.nodes[0].areas = {};
  EXPECT_BYTES_EQ(fixture::build(config), dir.config());
}

TEST(Entry, AddWordsPassTheirOptionalLastWord) {
  struct Case {
    std::vector<std::string> args;
    std::string pkt_password;  // of the new node
  };
  // The seventh word is the optional packet password: left out, the field is empty, and an eighth
  // word is ignored. Both passwords are expected in upper case, while the sysop name keeps its
  // case.
  const Case nodes[] = {
      {{"addnode", "2:5020/1", "Bob", "pw", "N", "A", "10"}, ""},
      {{"addnode", "2:5020/1", "Bob", "pw", "N", "A", "10", "pkt"}, "PKT"},
      {{"addnode", "2:5020/1", "Bob", "pw", "N", "A", "10", "pkt", "extra"}, "PKT"},
  };
  for (const Case& c : nodes) {
    SCOPED_TRACE(joined(c.args));
    CommandDir dir;
    install(dir, routing_config(dir));
    RunResult run = dir.run(c.args);
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(run.exit_code, 0);
    const std::vector<uint8_t> file = dir.config();
    // The file must have room for the header, the area and two nodes: more than 4644 + 190 + 2 *
    // 159 = 5152 bytes. It has to be an ASSERT, since the offsets below are found by subtraction
    // and would mean nothing in a shorter file.
    ASSERT_GT(file.size(), HEADER + AREA_SIZE + 2u * RECORD_SIZE);
    // The file ends with the single area record, and the new node is the last record before it. A
    // file of 5200 bytes would have it at 5200 - 190 - 159 = 4851.
    const size_t record = file.size() - AREA_SIZE - RECORD_SIZE;  // the node table's new last record
    EXPECT_EQ(text_at(file, record + 59), "Bob");
    EXPECT_EQ(text_at(file, record + 36), "PW");
    EXPECT_EQ(text_at(file, record + 27), c.pkt_password);
  }

  // The sixth word of addarea is its storage value: the HMB board here.
  CommandDir dir;
  install(dir, routing_config(dir));
  RunResult run = dir.run({"addarea", "NEW", "Desc", "A", "echomail", "HMB", "5"});
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(run.exit_code, 0);
  const std::vector<uint8_t> file = dir.config();
  ASSERT_GT(file.size(), 2 * AREA_SIZE);
  // The new area is appended after ECHO, so it is the last record in the file.
  const size_t area = file.size() - AREA_SIZE;
  EXPECT_EQ(text_at(file, area), "NEW");
  EXPECT_EQ(text_at(file, area + 138), "Desc");
  // The board number is stored in two bytes, low byte first, so 5 is expected as 0x05 0x00.
  EXPECT_EQ(file[area + 52] | (file[area + 53] << 8), 5);
}

// Reports leave the configuration alone, so one directory serves all the runs.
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
  EXPECT_NE(node.out.find("Address: 7:4321/15\n"), std::string::npos) << node.out;
  EXPECT_NE(area.out.find("AreaName: ECHO\n"), std::string::npos) << area.out;
  EXPECT_NE(list.out.find("ECHO"), std::string::npos) << list.out;
  // The reports must also differ from each other, which would catch two words being led to the
  // same command.
  EXPECT_NE(node.out, area.out);
  EXPECT_NE(area.out, list.out);
  // Folded words and the mask "all" give the same report.
  EXPECT_EQ(dir.run({"CHECK", "Node", "all"}).out, dir.run({"check", "node", "*"}).out);
}

TEST(Entry, BreakDuringTheSemaphoreWaitLeavesNoSemaphore) {
  SKIP_ON_WINDOWS("signals");
  CommandDir dir;
  install(dir, routing_config(dir));
  // Another program's busy semaphore keeps the run waiting.
  dir.write_text("sem/FEBUSY.9", "");
  // The age is 3 * 3600 + 60 = 10860 seconds, just past three hours, and the message below is
  // expected to say "3 hours".
  dir.set_age("sem/FEBUSY.9", 3 * 3600 + 60);
  const std::vector<uint8_t> before = dir.config();
  RunOptions options;
  options.second_ms = 1000;
  options.signal = SIGTERM;
  options.signal_after_ms = 300;
  RunResult run = dir.run({"disable", "15"}, options);
  EXPECT_EQ(run.out, "\nProgram terminated\n");
  EXPECT_EQ(run.err, "Fastecho busy, waiting...\nWaiting for " + dir.file_path("sem") +
                         "/FEBUSY.9, made 3 hours ago\n");
  EXPECT_EQ(run.exit_code, 4);
  // Only the other program's semaphore may be left: the interrupted run must neither remove it nor
  // leave one of its own behind.
  EXPECT_EQ(dir.list("sem"), std::vector<std::string>{"FEBUSY.9"});
  EXPECT_BYTES_EQ(before, dir.config());
}

}  // namespace
