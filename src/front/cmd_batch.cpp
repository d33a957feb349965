// batch: applies the command lines of a script to one loaded configuration and saves once: all of them, or none.
#include "front/cmd_batch.h"

#include "base/ascii.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "front/dispatch.h"
#include "front/entry.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// The script: a file read a line at a time, or standard input, read to its end
// before the configuration is opened (as "@-" is), so that a slow producer
// never keeps FastEcho's semaphore held.
struct Script {
  std::FILE* file = nullptr;
  const char* name = "-";
  bool from_stdin = false;
  std::string stdin_text;
  size_t stdin_next = 0;
};

// One run has one batch: the check opens the script, the run reads it.
Script script;

int next_char() {
  if (!script.from_stdin) return std::getc(script.file);
  if (script.stdin_next >= script.stdin_text.size()) return EOF;
  return static_cast<unsigned char>(script.stdin_text[script.stdin_next++]);
}

// The next line without its line end (a DOS line's CR too); false at the end.
bool next_line(std::string& line) {
  line.clear();
  int c = next_char();
  if (c == EOF) return false;
  for (; c != EOF && c != '\n'; c = next_char()) line += static_cast<char>(c);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Splits a line into words as a shell does, without expanding anything: blanks
// separate words, '...' holds everything literally, "..." everything but \" and
// \\, and '#' at the start of a word begins a comment. A backslash outside
// quotes is a character like any other: the mail system's paths are DOS paths
// ("C:\FE\JAM\NEWS"). Returns the words, or nothing for a quote left open.
std::optional<std::vector<std::string>> split_words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == line.size() || line[i] == '#') break;
    std::string word;
    while (i < line.size() && !is_blank(line[i])) {
      const char c = line[i++];
      if (c == '\'') {
        const size_t close = line.find('\'', i);
        if (close == std::string::npos) return std::nullopt;
        word.append(line, i, close - i);
        i = close + 1;
      } else if (c == '"') {
        for (;;) {
          if (i == line.size()) return std::nullopt;
          const char q = line[i++];
          if (q == '"') break;
          if (q == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
            word += line[i++];
          } else {
            word += q;
          }
        }
      } else {
        word += c;
      }
    }
    words.push_back(std::move(word));
  }
  return words;
}

// Why a line's words cannot run inside a batch: an option (they apply to the
// whole run and come before "batch"), "@-" where the script itself is standard
// input, or a command that is no change to the loaded configuration. Returns
// the message, or nothing.
std::optional<std::string> refusal(std::vector<std::string>& words) {
  bool options_ended = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (!options_ended && word == "--") {
      options_ended = true;
      words.erase(words.begin() + static_cast<std::ptrdiff_t>(i));
      --i;
      continue;
    }
    if (!options_ended && word.size() > 1 && word[0] == '-')
      return "options go before the word batch, not on its lines: '" + word + "'";
    if (script.from_stdin && word == "@-") return "@- reads standard input, which holds the batch itself";
  }
  std::string command = words[0];
  fold_lower(command.data());
  // dump, load and edit work on the file as it lies on disk, as a whole.
  if (command == "batch" || command == "undo" || command == "help" || command == "dump" || command == "load" ||
      command == "edit")
    return command + " cannot be a line of a batch";
  return std::nullopt;
}

// The script named by the word (a file, or "-" for standard input) is opened
// before the configuration: a missing script never waits for FastEcho.
int check(CommandWords& words) {
  script = Script{};
  const char* name = words.count > 0 ? words.words[0] : "-";
  script.name = name;
  if (std::strcmp(name, "-") == 0) {
    script.from_stdin = true;
    std::FILE* input = platform::open_stdin_copy();
    if (input == nullptr) {
      err_sys(platform::last_error(), "Can't open %s", "-");
      return EXIT_REFUSED;
    }
    char block[64 * 1024];
    for (;;) {
      const size_t got = std::fread(block, 1, sizeof block, input);
      script.stdin_text.append(block, got);
      if (got < sizeof block) break;
    }
    const bool failed = std::ferror(input) != 0;
    const int error = platform::last_error();
    std::fclose(input);
    if (failed) {
      err_sys(error, "Can't read %s", "-");
      return EXIT_REFUSED;
    }
    return 0;
  }
  script.file = platform::open_text_file(name);
  if (script.file == nullptr) {
    err_sys(platform::last_error(), "Can't open %s", name);
    return EXIT_REFUSED;
  }
  return 0;
}

// Runs one line on the open configuration. Returns its exit code.
int run_line(std::vector<std::string>& words, ConfigSession& session) {
  // The command table reads argv: the program's name, the words, nullptr.
  char program[] = "tarvik";
  std::vector<char*> argv = {program};
  for (std::string& word : words) argv.push_back(word.data());
  const int argc = static_cast<int>(argv.size());
  argv.push_back(nullptr);
  fold_lower(argv[1]);
  CommandWords command_words;
  const CommandRow* row = find_command(argc, argv.data(), command_words, UsageText::left_out);
  if (row == nullptr) return EXIT_REFUSED;
  const int prepared = prepare_command(*row, command_words);
  if (prepared != 0) return prepared;
  const int result = row->run(command_words, session);
  // A line that did not see all its masks failed, as it would alone.
  if (result == EXIT_OK && mask_lists_failed()) return EXIT_REFUSED;
  return result;
}

int run(CommandWords&, ConfigSession& session) {
  std::string line;
  unsigned number = 0;
  int result = EXIT_OK;
  while (result == EXIT_OK && next_line(line)) {
    ++number;
    std::optional<std::vector<std::string>> words = split_words(line);
    if (!words) {
      err_cli("batch line %u: a quote is not closed", number);
      result = EXIT_REFUSED;
      break;
    }
    if (words->empty()) continue;
    if (const std::optional<std::string> refused = refusal(*words)) {
      err_cli("batch line %u: %s", number, refused->c_str());
      result = EXIT_REFUSED;
      break;
    }
    if (words->empty()) continue;
    result = run_line(*words, session);
    if (result != EXIT_OK) err_cli("batch line %u: %s; nothing was written", number, line.c_str());
  }
  if (result == EXIT_OK && !script.from_stdin && std::ferror(script.file) != 0) {
    err_sys(platform::last_error(), "Can't read %s", script.name);
    result = EXIT_REFUSED;
  }
  if (script.file != nullptr) std::fclose(script.file);
  script.file = nullptr;
  // A line that failed leaves nothing behind: the front saves only a run that
  // ended with 0, and the changes of the lines before it go with the loaded
  // configuration.
  return result;
}

}  // namespace

// An edit, whatever its lines: the lock and FastEcho's semaphore are held from
// the first line to the save after the last, so nobody sees a half-done batch.
constexpr CommandRow BATCH_COMMAND = {
    "batch", nullptr, 0, 1, 1, Access::edit, "tarvik batch [<file> | -]", UsageBlock::later, "", NO_MASKS,
    check, run,
};
