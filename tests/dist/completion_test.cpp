// The bash completion script (dist/bash-completion/tarvik) as bash runs it:
// command and second words, keywords, options and their values, and names
// taken from the tool's own reports on the configuration that the line names,
// which come back literally however hostile they are.
#include "fecfg/fixture.h"
#include "harness/command_run.h"
#include "harness/sample_config.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char BASH_COMPLETION[] = "/usr/share/bash-completion/bash_completion";

// `text` as one word for the shell, in single quotes.
std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The standard output of `script` run by bash in the test's directory, with
// `args` as its positional parameters.
std::string bash_output(const CommandDir& dir, const std::string& script, const std::vector<std::string>& args) {
  dir.write_text("complete.sh", script);
  std::string command = "cd " + shell_quoted(dir.path()) + " && bash complete.sh";
  for (const std::string& arg : args) command += " " + shell_quoted(arg);
  std::string out;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0);
  }
  return out;
}

// What readline makes of a reply on the line: it keeps the word as typed up
// to where the reply goes (past a quote left open, which it then closes).
struct Insertion {
  std::string kept;
  std::string closing;
};

// Runs the completion function on `words` as bash has split them (a colon is
// a word of its own), the last one being completed, and returns COMPREPLY one
// entry per line, sorted. Without `with_bash_completion` the script finds the
// words in COMP_LINE itself, as it does where bash-completion is missing.
// With an `insertion`, each entry is given instead as the word that the shell
// reads from the completed line once Enter is pressed.
std::string complete(const CommandDir& dir, std::vector<std::string> words, bool with_bash_completion = true,
                     const Insertion* insertion = nullptr) {
  std::string script = "unset TARVIK_CONFIG\n";
  if (with_bash_completion) script += "source " + std::string(BASH_COMPLETION) + "\n";
  script +=
      "source " SOURCE_DIR "/dist/bash-completion/tarvik\n"
      "COMP_WORDS=(\"$@\")\n"
      "COMP_CWORD=$(($# - 1))\n"
      "COMP_LINE=\"$*\"\n"
      "COMP_LINE=${COMP_LINE// : /:}\n"
      "COMP_POINT=${#COMP_LINE}\n"
      "_tarvik\n";
  if (insertion == nullptr) {
    script += "printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort\n";
  } else {
    // The shell reading the line: what a wrong quote lets through runs here.
    script += "kept=" + shell_quoted(insertion->kept) + " closing=" + shell_quoted(insertion->closing) +
              "\nfor reply in \"${COMPREPLY[@]}\"; do eval \"printf '%s\\n' $kept$reply$closing\"; done"
              " | LC_ALL=C sort\n";
  }
  words[0] = dir.file_path("tarvik");
  return bash_output(dir, script, words);
}

TEST(Completion, WordsKeywordsAndNamesFromTheConfiguration) {
  if (::access(BASH_COMPLETION, R_OK) != 0) GTEST_SKIP() << "bash-completion is not installed";
  CommandDir dir;
  dir.write_config(sample_config_bytes());
  // A second configuration with the sample's areas, named by -c only.
  dir.make_dir("fe");
  dir.write_file("fe/fastecho.cfg", sample_config_bytes());
  // A third one, with an area of its own, where a path must be unquoted.
  fixture::Config own;
  own.akas = {{2, 5020, 1}};
  own.areas.resize(1);
  own.areas[0].name = "MY.OWN";
  dir.make_dir("my fe");
  dir.write_file("my fe/fastecho.cfg", fixture::build(own));
  struct Case {
    std::vector<std::string> words;
    std::string expected;
  };
  const Case cases[] = {
      {{"tarvik", "ch"}, "charea\ncheck\nchnode\n"},
      {{"tarvik", "r"}, "rmarea\nrmnode\n"},
      {{"tarvik", "--"}, "--charset\n--config\n--dry-run\n--help\n--json\n--version\n--wait\n"},
      {{"tarvik", "u"}, "undo\nunsubscribe\n"},
      // The command words are those of the program's own usage text.
      {{"tarvik", "b"}, "batch\n"},
      {{"tarvik", "h"}, "help\n"},
      {{"tarvik", "list", ""}, "areas\nnodes\n"},
      {{"tarvik", "-n", "dis"}, "disable\n"},
      {{"tarvik", "--charset", "cp8"}, "cp850\ncp852\ncp866\n"},
      {{"tarvik", "--charset", "cp866", "--json", "check", "n"}, "node\n"},
      {{"tarvik", "--charset", "cp866", "-c", "fe", "check", "area", "FTN"}, "FTN21.GENERAL\nFTN21.SYSOP\n"},
      {{"tarvik", "check", ""}, "area\nconfig\nnode\n"},
      {{"tarvik", "check", "co"}, "config\n"},
      {{"tarvik", "list", ""}, "areas\nnodes\n"},
      {{"tarvik", "list", "nodes", "21"}, "21:1/100\n"},
      {{"tarvik", "list", "nodes", "2:5020/100", "a"}, "all\n"},
      {{"tarvik", "-c", "fe", "check", "a"}, "area\n"},
      // Options stand after the command word too, and "--" ends them.
      {{"tarvik", "check", "--json", "area", "FTN"}, "FTN21.GENERAL\nFTN21.SYSOP\n"},
      {{"tarvik", "list", "nodes", "--wait", "5", "21"}, "21:1/100\n"},
      {{"tarvik", "list", "--", "nodes", "21"}, "21:1/100\n"},
      {{"tarvik", "--wait=5", "dis"}, "disable\n"},
      {{"tarvik", "--wait", ""}, "\n"},
      {{"tarvik", "--charset=cp8"}, "cp850\ncp852\ncp866\n"},
      // File names for the configuration, and its path as the shell reads it.
      {{"tarvik", "-c", "f"}, "fastecho.cfg\nfe\n"},
      {{"tarvik", "--config", "fe/"}, "fe/fastecho.cfg\n"},
      {{"tarvik", "--config=my"}, "my fe\n"},
      {{"tarvik", "-c", "'my fe'", "check", "area", ""}, "MY.OWN\nall\n"},
      {{"tarvik", "--config=my\\ fe", "rmarea", "M"}, "MY.OWN\n"},
      {{"tarvik", "-nc", "\"my fe\"", "charea", ""}, "MY.OWN\n"},
      // Node addresses, with the colon that bash splits off.
      {{"tarvik", "check", "node", "2", ":", "5020/7"}, "5020/777\n"},
      {{"tarvik", "disable", "21"}, "21:1/100\n"},
      {{"tarvik", "chnode", "2", ":", "5020/5"}, "5020/555\n"},
      {{"tarvik", "chnode", "2:5020/555", "p"}, "pktpwd\npwd\n"},
      {{"tarvik", "chnode", "2:5020/555", "pwd", ""}, "\n"},
      {{"tarvik", "rmnode", "a"}, "all\n"},
      // Area names, where an area mask goes.
      {{"tarvik", "subscribe", "2:5020/555", "SU"}, "SU.GENERAL\n"},
      {{"tarvik", "check", "area", "FTN"}, "FTN21.GENERAL\nFTN21.SYSOP\n"},
      {{"tarvik", "-c", "fe", "charea", "R"}, "R50.SYSOP\nRU.LINUX\n"},
      {{"tarvik", "--config=fe", "rmarea", "N"}, "N5020.ADV\nNETMAIL\n"},
      // list areas: a mask, then keywords, negated after a "!".
      {{"tarvik", "list", "areas", "LOC"}, "LOCAL.CHAT\n"},
      {{"tarvik", "list", "areas", "*", "pa"}, "passive\npassthru\n"},
      // The "!" quoted, or an interactive shell would take it for a history expansion.
      {{"tarvik", "list", "areas", "*", "!e"}, "'!echomail'\n"},
      {{"tarvik", "list", "areas", "*", "gr"}, "groups:\n"},
      // addarea: its type and storage words.
      {{"tarvik", "addarea", "NEW", "Desc", "A", ""}, "echomail\nlocal\nnetmail\n"},
      {{"tarvik", "addarea", "NEW", "Desc", "A", "echomail", "J"}, "JAM\n"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += w + " ";
    SCOPED_TRACE(line);
    EXPECT_EQ(complete(dir, c.words), c.expected);
  }
  // Without a configuration the names are just missing.
  dir.write_text("fastecho.cfg", "");
  EXPECT_EQ(complete(dir, {"tarvik", "disable", ""}), "\n");
}

TEST(Completion, BothProgramsAreCompleted) {
  if (::access(BASH_COMPLETION, R_OK) != 0) GTEST_SKIP() << "bash-completion is not installed";
  CommandDir dir;
  EXPECT_EQ(bash_output(dir,
                        "source " + std::string(BASH_COMPLETION) + "\nsource " SOURCE_DIR
                        "/dist/bash-completion/tarvik\ncomplete -p tarvik tarvik-small\n",
                        {}),
            "complete -F _tarvik tarvik\ncomplete -F _tarvik tarvik-small\n");
}

// Area names are text of the configuration, which anyone who may write it
// chose. Those that hold shell code come back as they are, also for a word
// typed with quotes or backslashes, and nothing they hold runs: no PWNED file.
TEST(Completion, NamesHoldingShellCodeComeBackLiterallyAndRunNothing) {
  if (::access(BASH_COMPLETION, R_OK) != 0) GTEST_SKIP() << "bash-completion is not installed";
  CommandDir dir;
  fixture::Config config;
  config.akas = {{2, 5020, 1}};
  // In the byte order in which the candidates come back sorted.
  const std::vector<std::string> names = {"X.$(touch PWNED)", "X.${HOME}", "X.'Q\"",          "X.*",
                                          "X.A;touch PWNED",  "X.B C",     "X.`touch PWNED`", "X.a\\b"};
  for (const std::string& name : names) {
    fixture::Area area;
    area.name = name;
    area.number = static_cast<uint16_t>(config.areas.size());
    config.areas.push_back(area);
  }
  dir.write_config(fixture::build(config));
  std::string all;
  for (const std::string& name : names) all += name + "\n";
  struct Case {
    std::string typed;  // the word being completed, as typed
    Insertion insertion;
    std::string expected;  // the words the shell reads back
  };
  const Case cases[] = {
      {"X.", {"", ""}, all},
      {"'X.$(", {"'", "'"}, "X.$(touch PWNED)\n"},
      {"X.\\$\\(", {"", ""}, "X.$(touch PWNED)\n"},
      {"\"X.\\$", {"\"", "\""}, "X.$(touch PWNED)\nX.${HOME}\n"},
      {"X.\\`", {"", ""}, "X.`touch PWNED`\n"},
      {"\"X.\\`", {"\"", "\""}, "X.`touch PWNED`\n"},
      {"X.'`", {"X.'", "'"}, "X.`touch PWNED`\n"},
      {"X.A\\;", {"", ""}, "X.A;touch PWNED\n"},
      {"X.\\'", {"", ""}, "X.'Q\"\n"},
      {"\"X.'", {"\"", "\""}, "X.'Q\"\n"},
      {"'X.'\\''Q", {"'X.'\\''", "'"}, "X.'Q\"\n"},
      {"X.B\\ ", {"", ""}, "X.B C\n"},
      {"'X.B ", {"'", "'"}, "X.B C\n"},
      {"X.a\\\\", {"", ""}, "X.a\\b\n"},
      {"X.\\*", {"", ""}, "X.*\n"},
  };
  for (const bool with_bash_completion : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.typed + (with_bash_completion ? "" : " (without bash-completion)"));
      EXPECT_EQ(complete(dir, {"tarvik", "check", "area", c.typed}, with_bash_completion, &c.insertion), c.expected);
    }
  }
  // The replies themselves, as readline inserts them.
  EXPECT_EQ(complete(dir, {"tarvik", "check", "area", "X.\\$"}), "'X.$(touch PWNED)'\n'X.${HOME}'\n");
  EXPECT_EQ(complete(dir, {"tarvik", "check", "area", "\"X.\\`"}), "X.\\`touch PWNED\\`\n");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"complete.sh", "fastecho.cfg", "tarvik"}));
}

}  // namespace
