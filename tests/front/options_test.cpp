// The options before the command word through the real binary: --version, and
// where -c, --config and TARVIK_CONFIG make the tool look for fastecho.cfg and
// put fastecho.bak and fastecho.new.
#include "fecfg/fixture.h"
#include "harness/command_run.h"
#include "harness/expect.h"
#include "harness/long_paths.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What a report prints when it finds no configuration at `cfg`: proof of where
// it looked.
std::string missing(const std::string& cfg) {
  return "Can't open " + cfg + ": No such file or directory!\n";
}

std::string real_path(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

TEST(Options, VersionIsTheProjectsAndNeedsNoConfiguration) {
  CommandDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, {"-c", "nowhere", "--version"}, {"--version", "check", "node", "*"}}) {
    RunResult run = dir.run(args);
    EXPECT_EQ(run.out, "tarvik " TARVIK_VERSION "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
  }
}

TEST(Options, WhereTheConfigurationIsLookedFor) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // before "check node *"
    const char* variable;           // TARVIK_CONFIG, or nullptr for unset
    std::string looked_at;          // relative to the test directory; "" = beside the program
                                    // (the separator the program adds is the host's)
  };
  const Case cases[] = {
      {"a directory", {"-c", "fe"}, nullptr, host_form("fe/fastecho.cfg")},
      {"a directory with its separator", {"-c", "fe/"}, nullptr, "fe/fastecho.cfg"},
      {"a file of any name", {"-c", "fe/my.cfg"}, nullptr, "fe/my.cfg"},
      {"a missing directory given as one", {"-c", "gone/"}, nullptr, "gone/fastecho.cfg"},
      {"the long option", {"--config", "fe"}, nullptr, host_form("fe/fastecho.cfg")},
      {"the long option with =", {"--config=fe/my.cfg"}, nullptr, "fe/my.cfg"},
      {"the short option joined", {"-cfe"}, nullptr, host_form("fe/fastecho.cfg")},
      {"the later option", {"-c", "other", "-c", "fe"}, nullptr, host_form("fe/fastecho.cfg")},
      {"the variable", {}, "fe", host_form("fe/fastecho.cfg")},
      {"the variable naming a file", {}, "fe/my.cfg", "fe/my.cfg"},
      {"the option over the variable", {"-c", "fe/my.cfg"}, "other", "fe/my.cfg"},
      {"an empty variable is unset", {}, "", ""},
      {"nothing named", {}, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandDir dir;
    dir.make_dir("fe");
    dir.make_dir("other");
    // Not one of these is a configuration: each run says where it looked.
    std::vector<std::string> args = c.args;
    for (const char* word : {"check", "node", "*"}) args.push_back(word);
    RunOptions options;
    if (c.variable != nullptr) options.env["TARVIK_CONFIG"] = c.variable;
    RunResult run = dir.run(args, options);
    const std::string cfg = c.looked_at.empty() ? real_path(dir.path()) + host_form("/fastecho.cfg") : c.looked_at;
    // Only beside the program does the message say how to name another one.
    const std::string hint =
        c.looked_at.empty() ? "tarvik: no configuration beside the program; name it with -c PATH or TARVIK_CONFIG\n" : "";
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, missing(cfg) + hint);
    EXPECT_EQ(run.exit_code, 1);
  }
}

TEST(Options, NamedConfigurationIsEditedWithItsBackupBesideIt) {
  CommandDir dir;
  dir.make_dir("fe");
  fixture::Config config;
  config.akas = {{2, 5020, 1, 0}};
  fixture::Node node;
  node.address = {2, 5020, 15, 0};
  config.nodes = {node};
  const std::vector<uint8_t> old = fixture::build(config);
  dir.write_file("fe/main.cfg", old);
  // A fastecho.cfg beside the program that must stay untouched.
  dir.write_config(old);
  RunOptions options;
  options.env["TARVIK_CONFIG"] = "fe/main.cfg";
  RunResult run = dir.run({"disable", "15"}, options);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
  config.nodes[0].flags = 0x01;
  EXPECT_BYTES_EQ(fixture::build(config), dir.read_file("fe/main.cfg"));
  EXPECT_BYTES_EQ(old, dir.read_file("fe/fastecho.bak"));
  EXPECT_EQ(dir.list("fe"), (std::vector<std::string>{"fastecho.bak", "main.cfg"}));
  EXPECT_BYTES_EQ(old, dir.config());
  EXPECT_FALSE(dir.exists("fastecho.bak"));
}

TEST(Options, NamedConfigurationPathOfAtMost255Characters) {
  for (bool as_directory : {false, true}) {
    for (size_t length : {size_t{255}, size_t{256}}) {
      SCOPED_TRACE(std::to_string(length) + (as_directory ? " through a directory" : " as a file"));
      CommandDir dir;
      // A directory named with its separator needs not exist.
      const std::string named = as_directory ? path_of_length(length - 13) + "/" : path_of_length(length);
      const std::string cfg = as_directory ? named + "fastecho.cfg" : named;
      ASSERT_EQ(cfg.size(), length);
      for (bool by_variable : {false, true}) {
        RunOptions options;
        std::vector<std::string> args = {"check", "node", "*"};
        if (by_variable) options.env["TARVIK_CONFIG"] = named;
        else args.insert(args.begin(), {"-c", named});
        RunResult run = dir.run(args, options);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, length <= 255 ? missing(cfg) : "Configuration path too long: " + named + "!\n");
        EXPECT_EQ(run.exit_code, 1);
      }
    }
  }
}

}  // namespace
