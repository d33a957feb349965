// The bash completion script (dist/bash-completion/tarvik) as bash runs it:
// command and second words, keywords, and names taken from the tool's own
// reports on the configuration that the line names.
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

// Runs the completion function on `words` as bash has split them (a colon is
// a word of its own), the last one being completed, and returns COMPREPLY one
// entry per line, sorted.
std::string complete(const CommandDir& dir, const std::vector<std::string>& words) {
  std::string script =
      "unset TARVIK_CONFIG\n"
      "source " + std::string(BASH_COMPLETION) + "\n"
      "source " SOURCE_DIR "/dist/bash-completion/tarvik\n"
      "COMP_WORDS=(\"$@\")\n"
      "COMP_CWORD=$(($# - 1))\n"
      "COMP_LINE=\"$*\"\n"
      "COMP_LINE=${COMP_LINE// : /:}\n"
      "COMP_POINT=${#COMP_LINE}\n"
      "_tarvik\n"
      "printf '%s\\n' \"${COMPREPLY[@]}\" | sort\n";
  dir.write_text("complete.sh", script);
  std::string command = "cd '" + dir.path() + "' && bash complete.sh '" + dir.file_path("tarvik") + "'";
  for (size_t i = 1; i < words.size(); ++i) command += " '" + words[i] + "'";
  std::string out;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0);
  }
  return out;
}

TEST(Completion, WordsKeywordsAndNamesFromTheConfiguration) {
  if (::access(BASH_COMPLETION, R_OK) != 0) GTEST_SKIP() << "bash-completion is not installed";
  CommandDir dir;
  dir.write_config(sample_config_bytes());
  // A second configuration with the sample's areas, named by -c only.
  dir.make_dir("fe");
  dir.write_file("fe/fastecho.cfg", sample_config_bytes());
  struct Case {
    std::vector<std::string> words;
    std::string expected;
  };
  const Case cases[] = {
      {{"tarvik", "ch"}, "charea\ncheck\nchnode\n"},
      {{"tarvik", "r"}, "rmarea\nrmnode\n"},
      {{"tarvik", "--"}, "--charset\n--config\n--dry-run\n--help\n--json\n--version\n"},
      {{"tarvik", "u"}, "undo\nunsubscribe\n"},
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
      {{"tarvik", "list", "areas", "*", "!e"}, "!echomail\n"},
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

}  // namespace
