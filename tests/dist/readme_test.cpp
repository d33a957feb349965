// The README and the guides of doc/ tell the truth: every "$ tarvik ..."
// example in their code blocks runs, each file on one fresh copy of the sample
// configuration, in the order a reader would type them, and prints exactly the
// lines the file shows below it (standard output and standard error together,
// as a terminal shows them; only standard error for "tarvik ... > FILE", whose
// output goes to FILE). So does every "$ jq ..." example that changes a
// dumped document between them. The commands of the README's overview table run
// cleanly on the sample too. And every Markdown file renders as written: a
// CommonMark renderer finds the headings and the examples where the file's
// author put them.
#include "harness/command_run.h"
#include "harness/sample_config.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Word {
  std::string text;
  bool quoted = false;  // a "|" or "NAME=value" in quotes is a plain argument
};

// Splits a command line as the shell does for the forms the README uses:
// blanks between words, '...' taken as it is, "..." with \" \\ \$ \` escapes,
// a backslash outside quotes escaping the next character, and "|" alone.
bool split_words(const std::string& line, std::vector<Word>& words, std::string& error) {
  words.clear();
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    Word word;
    if (line[i] == '|') {
      word.text = "|";
      words.push_back(word);
      ++i;
      continue;
    }
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '|') {
      const char c = line[i++];
      if (c == '\'') {
        const size_t end = line.find('\'', i);
        if (end == std::string::npos) return error = "unclosed '", false;
        word.text += line.substr(i, end - i);
        word.quoted = true;
        i = end + 1;
      } else if (c == '"') {
        word.quoted = true;
        while (i < line.size() && line[i] != '"') {
          if (line[i] == '\\' && i + 1 < line.size() && std::string("\"\\$`").find(line[i + 1]) != std::string::npos) ++i;
          word.text += line[i++];
        }
        if (i >= line.size()) return error = "unclosed \"", false;
        ++i;
      } else if (c == '\\') {
        if (i >= line.size()) return error = "a backslash at the end", false;
        word.text += line[i++];
        word.quoted = true;
      } else {
        word.text += c;
      }
    }
    words.push_back(word);
  }
  return true;
}

// One example: "[NAME=value ...] [echo ... | or printf '%s\n' ... |] tarvik ARGS [> FILE]".
struct Example {
  int line = 0;  // in README.md, for the failure message
  std::string command;
  std::string expected;
};

// `output` is the FILE of a "> FILE" at the end (empty: none).
bool to_run(const std::string& command, std::vector<std::string>& args, RunOptions& options, std::string& output,
            std::string& error) {
  std::vector<Word> words;
  if (!split_words(command, words, error)) return false;
  output.clear();
  for (size_t at = 0; at < words.size(); ++at) {
    if (words[at].text != ">" || words[at].quoted) continue;
    if (at + 2 != words.size() || words[at + 1].text.empty()) return error = "> needs one file name, at the end", false;
    output = words[at + 1].text;
    words.resize(at);
  }
  size_t i = 0;
  for (; i < words.size() && !words[i].quoted && words[i].text.find('=') != std::string::npos; ++i) {
    const std::string& w = words[i].text;
    options.env[w.substr(0, w.find('='))] = w.substr(w.find('=') + 1);
  }
  if (i < words.size() && (words[i].text == "echo" || words[i].text == "printf")) {
    const bool lines = words[i].text == "printf";
    if (lines && (i + 1 >= words.size() || words[i + 1].text != "%s\\n")) return error = "printf needs '%s\\n'", false;
    std::string input;
    for (i += lines ? 2 : 1; i < words.size() && !(words[i].text == "|" && !words[i].quoted); ++i)
      input += words[i].text + (lines ? "\n" : " ");
    if (i == words.size()) return error = "no | after " + std::string(lines ? "printf" : "echo"), false;
    if (!lines && !input.empty()) input.back() = '\n';
    options.stdin_text = input;
    ++i;
  }
  if (i >= words.size() || words[i].text != "tarvik") return error = "not a tarvik command", false;
  for (++i; i < words.size(); ++i) args.push_back(words[i].text);
  return true;
}

bool to_run(const std::string& command, std::vector<std::string>& args, RunOptions& options, std::string& error) {
  std::string output;
  if (!to_run(command, args, options, output, error)) return false;
  if (!output.empty()) return error = "no > here", false;
  return true;
}

// A "$ jq ..." example: the shell runs it in the example's directory, as the
// reader's does. Returns what it printed, standard error included.
std::string run_jq(const CommandDir& dir, const std::string& command) {
  std::string out;
  if (::access("/usr/bin/jq", X_OK) != 0) {
    ADD_FAILURE() << "jq is missing (Debian package jq; tools/run-tests installs it)";
    return out;
  }
  const std::string line = "cd '" + dir.path() + "' && " + command + " 2>&1";
  if (std::FILE* pipe = ::popen(line.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0);
  }
  return out;
}

// A file of the source tree, by its path there ("doc/tour.md"), line by line.
std::vector<std::string> document_lines(const std::string& name) {
  std::ifstream in(std::string(SOURCE_DIR) + "/" + name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_FALSE(lines.empty()) << "can't read " << name;
  return lines;
}

std::vector<std::string> readme_lines() { return document_lines("README.md"); }

// The files whose examples run: the README, then the guides of doc/.
std::vector<std::string> documents_with_examples() {
  std::vector<std::string> guides;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(SOURCE_DIR) + "/doc"))
    if (entry.path().extension() == ".md") guides.push_back("doc/" + entry.path().filename().string());
  std::sort(guides.begin(), guides.end());
  guides.insert(guides.begin(), "README.md");
  return guides;
}

// The "$ " lines of the fenced code blocks, each with the lines after it up to
// the next "$ " line or the end of its block.
std::vector<Example> examples_of(const std::vector<std::string>& lines) {
  std::vector<Example> examples;
  bool in_block = false;
  Example* current = nullptr;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    if (line.rfind("```", 0) == 0) {
      in_block = !in_block;
      current = nullptr;
    } else if (in_block && line.rfind("$ ", 0) == 0) {
      examples.push_back({static_cast<int>(n + 1), line.substr(2), ""});
      current = &examples.back();
    } else if (current != nullptr) {
      current->expected += line + "\n";
    }
  }
  return examples;
}

TEST(Readme, ExamplesPrintWhatTheDocumentsShow) {
  SKIP_ON_WINDOWS("the examples are a Linux shell session (TARVIK_DRIVE_C, POSIX paths)");
  size_t all = 0;
  for (const std::string& name : documents_with_examples()) {
    const std::vector<Example> examples = examples_of(document_lines(name));
    if (name == "README.md") {
      EXPECT_GE(examples.size(), 5u);
    }
    all += examples.size();
    // Each file from the sample as it is made, as a reader who starts there.
    CommandDir dir;
    dir.write_config(sample_config_bytes());
    for (const Example& e : examples) {
      SCOPED_TRACE(name + ":" + std::to_string(e.line) + ": $ " + e.command);
      if (e.command.rfind("jq ", 0) == 0) {
        EXPECT_EQ(run_jq(dir, e.command), e.expected);
        continue;
      }
      std::vector<std::string> args;
      RunOptions options;
      options.merge_stderr = true;
      std::string output, error;
      ASSERT_TRUE(to_run(e.command, args, options, output, error)) << error;
      if (!output.empty()) {
        dir.write_text(output, "");
        options.stdout_path = dir.file_path(output);
        options.merge_stderr = false;
      }
      RunResult run = dir.run(args, options);
      EXPECT_EQ(output.empty() ? run.out : run.err, e.expected);
    }
  }
  EXPECT_GE(all, 55u);
}

TEST(Readme, OverviewTableCommandsRunOnTheSample) {
  int rows = 0;
  for (const std::string& line : readme_lines()) {
    if (line.rfind("| ", 0) != 0) continue;
    const size_t start = line.find("`tarvik ");
    if (start == std::string::npos) continue;
    const size_t end = line.find('`', start + 1);
    ASSERT_NE(end, std::string::npos) << line;
    const std::string command = line.substr(start + 1, end - start - 1);
    SCOPED_TRACE(command);
    ++rows;
    std::vector<std::string> args;
    RunOptions options;
    std::string error;
    ASSERT_TRUE(to_run(command, args, options, error)) << error;
    CommandDir dir;
    dir.write_config(sample_config_bytes());
    RunResult run = dir.run(args, options);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
  }
  EXPECT_GE(rows, 13);
}

// The texts of a rendering's elements of one kind, tags and entities taken out.
std::vector<std::string> rendered(const std::string& html, const std::regex& element) {
  std::vector<std::string> texts;
  for (auto m = std::sregex_iterator(html.begin(), html.end(), element); m != std::sregex_iterator(); ++m) {
    std::string text = std::regex_replace(m->str(m->size() - 1), std::regex("<[^>]*>"), "");
    for (const auto& [entity, c] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}})
      text = std::regex_replace(text, std::regex(entity), c);
    texts.push_back(text);
  }
  return texts;
}

TEST(Readme, MarkdownRendersAsWritten) {
  SKIP_ON_WINDOWS("cmark is a program of the Linux build machine");
  ASSERT_EQ(::access("/usr/bin/cmark", X_OK), 0) << "cmark is missing (Debian package cmark; tools/run-tests installs it)";
  std::vector<std::string> files = documents_with_examples();
  files.push_back("bench/README.md");
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    // What the author wrote: the "#" headings outside the fenced blocks, and
    // the examples inside them.
    const std::vector<std::string> lines = document_lines(name);
    std::vector<std::string> headings, commands;
    bool in_block = false;
    for (const std::string& line : lines) {
      if (line.rfind("```", 0) == 0) {
        in_block = !in_block;
      } else if (!in_block && std::regex_match(line, std::regex("#{1,6} .*"))) {
        headings.push_back(std::regex_replace(line, std::regex("^#+ +|`"), ""));
      }
    }
    for (const Example& e : examples_of(lines)) commands.push_back("$ " + e.command);
    // What a CommonMark renderer makes of it.
    std::string html;
    if (std::FILE* pipe = ::popen(("/usr/bin/cmark " SOURCE_DIR "/" + name).c_str(), "r")) {
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) html.append(buffer, n);
      EXPECT_EQ(::pclose(pipe), 0);
    }
    EXPECT_EQ(rendered(html, std::regex("<h[1-6]>([^\\n]*)</h[1-6]>")), headings);
    std::vector<std::string> shown;
    for (const std::string& block : rendered(html, std::regex("<pre><code[^>]*>([^]*?)</code></pre>"))) {
      std::istringstream block_lines(block);
      for (std::string line; std::getline(block_lines, line);)
        if (line.rfind("$ ", 0) == 0) shown.push_back(line);
    }
    EXPECT_EQ(shown, commands) << "the examples are not all in code blocks, or more is";
  }
}

TEST(Readme, CommandLinesAreSplitAsTheShellDoes) {
  SKIP_ON_WINDOWS("drive letters are native on Windows (no TARVIK_DRIVE_X)");
  struct Case {
    std::string line;
    std::vector<std::string> args;
    std::string stdin_text;
    std::string env;  // NAME=value of the one variable set, or ""
  };
  const Case cases[] = {
      {"tarvik check node all", {"check", "node", "all"}, "", ""},
      {"tarvik list areas 'SU.*' '!passive'", {"list", "areas", "SU.*", "!passive"}, "", ""},
      {"tarvik addnode 2:5020/9 \"Jo \\\"J\\\" Doe\" pw", {"addnode", "2:5020/9", "Jo \"J\" Doe", "pw"}, "", ""},
      {"tarvik addarea X 'C:\\FE\\X' C:\\\\FE", {"addarea", "X", "C:\\FE\\X", "C:\\FE"}, "", ""},
      {"tarvik x '' \"\"", {"x", "", ""}, "", ""},
      {"TARVIK_DRIVE_C=. tarvik x", {"x"}, "", "TARVIK_DRIVE_C=."},
      {"echo A B | tarvik rmarea @-", {"rmarea", "@-"}, "A B\n", ""},
      {"printf '%s\\n' A B | tarvik rmarea @-", {"rmarea", "@-"}, "A\nB\n", ""},
      {"tarvik x 'a|b' '|'", {"x", "a|b", "|"}, "", ""},
      {"tarvik x '>' \">\"", {"x", ">", ">"}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> args;
    RunOptions options;
    std::string error;
    ASSERT_TRUE(to_run(c.line, args, options, error)) << error;
    EXPECT_EQ(args, c.args);
    EXPECT_EQ(options.stdin_text, c.stdin_text);
    std::string env;
    for (const auto& [name, value] : options.env) env += name + "=" + value;
    EXPECT_EQ(env, c.env);
  }
  for (const char* bad : {"ls", "tarvik 'x", "tarvik \"x", "echo x tarvik", "X=1 cat", "tarvik dump > a.json"}) {
    std::vector<std::string> args;
    RunOptions options;
    std::string error;
    EXPECT_FALSE(to_run(bad, args, options, error)) << bad;
  }
  // Standard output to a file, for the examples.
  {
    std::vector<std::string> args;
    RunOptions options;
    std::string output, error;
    ASSERT_TRUE(to_run("tarvik dump > a.json", args, options, output, error)) << error;
    EXPECT_EQ(args, std::vector<std::string>{"dump"});
    EXPECT_EQ(output, "a.json");
  }
  for (const char* bad : {"tarvik dump >", "tarvik dump > a b", "tarvik dump > a > b"}) {
    std::vector<std::string> args;
    RunOptions options;
    std::string output, error;
    EXPECT_FALSE(to_run(bad, args, options, output, error)) << bad;
  }
}

}  // namespace
