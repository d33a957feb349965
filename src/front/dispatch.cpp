// The command table: which word runs which command, and how many words it needs.
#include "front/dispatch.h"

#include "areas/area_commands.h"
#include "base/ascii.h"
#include "base/exit_codes.h"
#include "base/message.h"
#include "checks/check_commands.h"
#include "front/entry.h"
#include "nodes/node_commands.h"
#include "store/config_session.h"
#include "text/json_report.h"
#include "undo/undo_commands.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Each operation gets the whole argument vector (argv[0] the program, argv[1] the
// command word) and hands the command the words it takes. The row's count rule
// has already been checked, so every word read here exists; argv[argc] is the
// absent optional value of addarea and addnode.
int run_check_node(int argc, char** argv, ConfigSession& session) {
  return cmd_check_node(session, argc - 3, argv + 3);
}
int run_check_area(int argc, char** argv, ConfigSession& session) {
  return cmd_check_area(session, argc - 3, argv + 3);
}
int run_check_config(int, char**, ConfigSession& session) { return cmd_check_config(session); }
int run_subscribe(int argc, char** argv, ConfigSession& session) {
  return cmd_subscribe(session, argv[2], argc - 3, argv + 3, true);
}
int run_unsubscribe(int argc, char** argv, ConfigSession& session) {
  return cmd_subscribe(session, argv[2], argc - 3, argv + 3, false);
}
int run_disable(int, char** argv, ConfigSession& session) { return cmd_set_passive(session, argv[2], 1); }
int run_enable(int, char** argv, ConfigSession& session) { return cmd_set_passive(session, argv[2], 0); }
int run_charea(int argc, char** argv, ConfigSession& session) {
  return cmd_charea(session, argv[2], argc - 3, argv + 3);
}
int run_chnode(int argc, char** argv, ConfigSession& session) {
  return cmd_chnode(session, argv[2], argc - 3, argv + 3);
}
int run_rmarea(int argc, char** argv, ConfigSession& session) { return cmd_rmarea(session, argc - 2, argv + 2); }
int run_rmnode(int argc, char** argv, ConfigSession& session) { return cmd_rmnode(session, argc - 2, argv + 2); }
int run_addarea(int argc, char** argv, ConfigSession& session) {
  return cmd_addarea(session, argv[2], argv[3], argv[4], argv[5], argv[6], argc > 7 ? argv[7] : nullptr);
}
int run_addnode(int argc, char** argv, ConfigSession& session) {
  return cmd_addnode(session, argv[2], argv[3], argv[4], argv[5], argv[6], argv[7], argc > 8 ? argv[8] : nullptr);
}
int run_list_areas(int argc, char** argv, ConfigSession& session) {
  return cmd_list_areas(session, argv[3], argc - 4, argv + 4);
}
int run_list_nodes(int argc, char** argv, ConfigSession& session) {
  return cmd_list_nodes(session, argc - 3, argv + 3);
}
int run_undo(int, char**, ConfigSession& session) { return cmd_undo(session); }

constexpr int NO_LIMIT = 0;

struct CommandRow {
  const char* word;
  const char* second_word;  // the word after it ("check node"), or nullptr
  int min_argc;             // counting the program name and the command word
  int max_argc;             // more words: the usage text (NO_LIMIT: none)
  int used_argc;            // more words than this are refused (NO_LIMIT: all are used)
  Access access;            // reports only read; edits take the semaphore and may save
  const char* needs;        // what the command needs, for a line that is too short
  int (*run)(int argc, char** argv, ConfigSession& session);
};

// Searched from the top; the words are compared whole. Every entry but undo
// needs at least one word after the command word, so a command word alone is
// refused; undo takes none, and refuses a word after it rather than undo
// something other than what the word asked for.
constexpr CommandRow COMMANDS[] = {
    {"check", "node", 4, NO_LIMIT, NO_LIMIT, Access::report, "a node mask", run_check_node},
    {"check", "area", 4, NO_LIMIT, NO_LIMIT, Access::report, "an area mask", run_check_area},
    {"check", "config", 3, NO_LIMIT, 3, Access::report, "", run_check_config},
    {"subscribe", nullptr, 4, NO_LIMIT, NO_LIMIT, Access::edit, "a node address and an area mask", run_subscribe},
    {"unsubscribe", nullptr, 4, NO_LIMIT, NO_LIMIT, Access::edit, "a node address and an area mask", run_unsubscribe},
    {"disable", nullptr, 3, NO_LIMIT, 3, Access::edit, "a node address", run_disable},
    {"enable", nullptr, 3, NO_LIMIT, 3, Access::edit, "a node address", run_enable},
    {"charea", nullptr, 4, NO_LIMIT, NO_LIMIT, Access::edit, "an area mask and flags", run_charea},
    {"chnode", nullptr, 4, NO_LIMIT, NO_LIMIT, Access::edit, "a node address and a parameter with its value",
     run_chnode},
    {"rmarea", nullptr, 3, NO_LIMIT, NO_LIMIT, Access::edit, "an area mask", run_rmarea},
    {"rmnode", nullptr, 3, NO_LIMIT, NO_LIMIT, Access::edit, "a node mask", run_rmnode},
    {"addarea", nullptr, 7, 8, 8, Access::edit, "a name, a description, a group, a type and a storage", run_addarea},
    {"addnode", nullptr, 8, NO_LIMIT, 9, Access::edit,
     "a node address, a sysop name, a password, attributes, groups and a security level", run_addnode},
    {"list", "areas", 4, NO_LIMIT, NO_LIMIT, Access::report, "an area mask", run_list_areas},
    {"list", "nodes", 3, NO_LIMIT, NO_LIMIT, Access::report, "", run_list_nodes},
    {"undo", nullptr, 2, 2, 2, Access::edit, "", run_undo},
};

// The second words of a command word that has them ("node, area or config"),
// for a line that stops after the first.
std::string second_words(const char* word) {
  std::string names;
  std::vector<const char*> seconds;
  for (const CommandRow& row : COMMANDS)
    if (std::strcmp(row.word, word) == 0 && row.second_word != nullptr) seconds.push_back(row.second_word);
  for (size_t i = 0; i < seconds.size(); ++i) {
    if (i > 0) names += i + 1 == seconds.size() ? " or " : ", ";
    names += seconds[i];
  }
  return names;
}

// The row of the command that argv names, folding its second word in place;
// nullptr after the message for a line that names none.
const CommandRow* find_row(int argc, char** argv) {
  const char* word = argv[1];
  bool word_known = false;
  for (const CommandRow& row : COMMANDS) {
    if (std::strcmp(word, row.word) != 0) continue;
    word_known = true;
    if (row.second_word == nullptr) return &row;
    if (argc < 3) {
      err_cli("%s needs %s", word, second_words(word).c_str());
      return nullptr;
    }
    fold_lower(argv[2]);
    if (std::strcmp(argv[2], row.second_word) == 0) return &row;
  }
  if (word_known) {
    err_cli("unknown command '%s %s'", word, argv[2]);
  } else {
    err_cli("unknown command '%s'", word);
  }
  return nullptr;
}

// The command's name as the user wrote it ("check node").
std::string command_name(const CommandRow& row) {
  std::string name = row.word;
  if (row.second_word != nullptr) name = name + " " + row.second_word;
  return name;
}

}  // namespace

int run_command(int argc, char** argv, RunMode mode) {
  const CommandRow* found = find_row(argc, argv);
  if (found == nullptr) {
    print_usage();
    return EXIT_REFUSED;
  }
  const CommandRow& row = *found;
  if (argc < row.min_argc) {
    err_cli("%s needs %s", command_name(row).c_str(), row.needs);
    print_usage();
    return EXIT_REFUSED;
  }
  if (row.max_argc != NO_LIMIT && argc > row.max_argc) {
    err_cli("too many words for %s: '%s'", command_name(row).c_str(), argv[row.max_argc]);
    print_usage();
    return EXIT_REFUSED;
  }
  // A word no command reads is a typo or a line built wrongly: acted on
  // without it, the command would do something other than what was meant.
  if (row.used_argc != NO_LIMIT && argc > row.used_argc) {
    err_cli("too many words for %s: '%s'", command_name(row).c_str(), argv[row.used_argc]);
    return EXIT_REFUSED;
  }
  // Only a report has a JSON form; an edit's lines are no document.
  if (json_reports() && row.access != Access::report) {
    err_line("Option --json is for the reports only (check and list)!");
    return EXIT_REFUSED;
  }
  // The command opens the configuration once its arguments have passed; the
  // save or release happens here, whichever way the command ended.
  ConfigSession session(row.access, mode);
  return session.finish(row.run(argc, argv, session));
}
