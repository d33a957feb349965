// The manual pages, tarvik(1) and tarvik-json(5): lint-clean, rendered by
// mandoc and groff as their sources mean them (no macro name printed, no word
// swallowed as a macro); tarvik(1) names every command, option, environment
// variable and exit code the tool has, tarvik-json(5) every name of the JSON
// document and the offset of every field.
#include "harness/command_run.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char PAGE[] = SOURCE_DIR "/man/tarvik.1";
const char JSON_PAGE[] = SOURCE_DIR "/man/tarvik-json.5";
const char* const PAGES[] = {PAGE, JSON_PAGE};

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Standard output and standard error of a shell command, and its exit status.
std::string shell_output(const std::string& command, int& status) {
  std::string out;
  status = -1;
  if (std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    status = ::pclose(pipe);
  }
  return out;
}

void require_tool(const char* path, const char* package) {
  ASSERT_EQ(::access(path, X_OK), 0) << path << " is missing (Debian package " << package
                                     << "; tools/run-tests installs it)";
}

// The macros the page calls inside a line. Any other word of a macro line is
// meant as text, also one that mdoc would take for a macro ("At", "Em").
const std::set<std::string> CALLED = {"Ar", "Cm", "Dq", "Ev", "Fl", "Nm", "No", "Ns", "Oc",
                                      "Oo", "Op", "Pa", "Pc", "Po", "Pq", "Ql", "Sx", "Xr"};
// "No" (back to normal text) ends the words of the macro before it; right
// after a macro's name, where there are none, it is the word "No"
// (".Dq No such user").
// Macros that print none of their arguments (the date, title and system go
// to the header and footer, which the comparison leaves out).
const std::set<std::string> SILENT = {"Dd", "Dt", "Os", "Bl", "El", "Bd", "Ed", "Pp", "Sm", "Bk", "Ek"};

// A macro line's words: blanks apart, "..." as one word ("" inside is a quote).
std::vector<std::string> macro_words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    std::string word;
    if (line[i] == '"') {
      for (++i; i < line.size(); ++i) {
        if (line[i] == '"' && i + 1 < line.size() && line[i + 1] == '"') {
          word += '"';
          ++i;
        } else if (line[i] == '"') {
          ++i;
          break;
        } else {
          word += line[i];
        }
      }
    } else {
      while (i < line.size() && line[i] != ' ') word += line[i++];
    }
    words.push_back(word);
  }
  return words;
}

// The escapes the page uses: \& (nothing), \e (a backslash).
std::string unescaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      if (text[i + 1] == 'e') out += '\\';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Letters and digits only: what is left of a text once spacing, punctuation,
// quotes, hyphenation and fonts (which the two renderers set differently) are
// taken out, and what must be the same in the source and its rendering.
std::string letters(const std::string& text) {
  std::string out;
  for (char c : text)
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) out += c;
  return out;
}

// A word of punctuation alone, which mdoc sets beside the words around it.
bool is_delimiter(const std::string& word) {
  return !word.empty() && word.find_first_not_of(".,:;()[]?!|") == std::string::npos;
}

// The letters that the page's source means, read as its author wrote it.
std::string meant_letters(const std::string& source) {
  std::istringstream lines(source);
  std::string meant;
  std::vector<int> enum_counts;  // of the open lists, -1 for those that are no -enum
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(".\\\"", 0) == 0) continue;
    if (line.empty() || line[0] != '.') {
      meant += letters(unescaped(line));
      continue;
    }
    const std::vector<std::string> words = macro_words(line.substr(1));
    if (words.empty()) continue;
    const std::string& macro = words[0];
    if (macro == "Bl") enum_counts.push_back(line.find(" -enum") != std::string::npos ? 0 : -1);
    if (macro == "El" && !enum_counts.empty()) enum_counts.pop_back();
    if (macro == "It" && !enum_counts.empty() && enum_counts.back() >= 0)
      meant += std::to_string(++enum_counts.back());
    if (SILENT.count(macro) != 0) continue;
    bool after_text = false;          // the word before was text
    bool name_macro = macro == "Nm";  // the word before was the name macro
    for (size_t i = 1; i <= words.size(); ++i) {
      const bool is_macro = i < words.size() && CALLED.count(words[i]) != 0 && (words[i] != "No" || after_text);
      // A name macro without a name of its own prints the program's name.
      if (name_macro && (i == words.size() || is_macro || is_delimiter(words[i]))) meant += "tarvik";
      if (i == words.size()) break;
      name_macro = is_macro && words[i] == "Nm";
      after_text = !is_macro;
      if (!is_macro) meant += letters(unescaped(words[i]));
    }
  }
  return meant;
}

// A rendering's text without its header and footer line, and without the
// overstriking of bold and underlined letters.
std::string body_of(const std::string& rendered) {
  std::string plain;
  for (size_t i = 0; i < rendered.size(); ++i) {
    if (i + 1 < rendered.size() && rendered[i + 1] == '\b') {
      ++i;
      continue;
    }
    plain += rendered[i];
  }
  const size_t first = plain.find('\n');
  size_t last = plain.find_last_not_of('\n');
  last = last == std::string::npos ? 0 : plain.rfind('\n', last);
  if (first == std::string::npos || last == std::string::npos || last <= first) return "";
  return plain.substr(first, last - first);
}

// Where two texts of letters part, shown with what comes before and after.
std::string parting(const std::string& meant, const std::string& shown) {
  size_t i = 0;
  while (i < meant.size() && i < shown.size() && meant[i] == shown[i]) ++i;
  const size_t from = i < 40 ? 0 : i - 40;
  return "the source means ..." + meant.substr(from, 80) + "...\nbut the page shows ..." + shown.substr(from, 80) +
         "...";
}

TEST(ManPage, MandocFindsNothingToSay) {
  require_tool("/usr/bin/mandoc", "mandoc");
  for (const char* page : PAGES) {
    SCOPED_TRACE(page);
    int status;
    std::string out = shell_output("/usr/bin/mandoc -Tlint -W all " + std::string(page), status);
    // The footer names the tool and its version, as Debian's pages do; mandoc's
    // style check, written for the BSD systems' own pages, asks for none.
    out = std::regex_replace(out, std::regex("mandoc: [^\n]*:3:5: STYLE: operating system explicitly specified: Os tarvik[^\n]*\n"), "");
    // Whether a page that a cross-reference names is installed on the build
    // machine (and in mandoc's database) says nothing of the page itself.
    out = std::regex_replace(out, std::regex("mandoc: [^\n]*STYLE: referenced manual not found: Xr (jq|tarvik|tarvik-json) [15][^\n]*\n"), "");
    out = std::regex_replace(out, std::regex("mandoc: outdated mandoc.db lacks (jq|tarvik|tarvik-json)\\([15]\\) entry[^\n]*\n"), "");
    EXPECT_EQ(out, "");
  }
}

TEST(ManPage, RendersAsTheSourceMeans) {
  require_tool("/usr/bin/mandoc", "mandoc");
  require_tool("/usr/bin/groff", "groff-base");
  for (const char* page : PAGES) {
    const std::string meant = meant_letters(read_text(page));
    ASSERT_GT(meant.size(), 10000u) << page;
    const struct {
      const char* renderer;
      std::string command;
    } renderings[] = {
        {"mandoc", "/usr/bin/mandoc -Tascii " + std::string(page)},
        {"groff", "/usr/bin/groff -mdoc -Tascii -P-c -ww " + std::string(page)},
    };
    for (const auto& r : renderings) {
      SCOPED_TRACE(std::string(page) + ": " + r.renderer);
      int status;
      const std::string body = body_of(shell_output(r.command, status));
      EXPECT_EQ(status, 0);
      const std::string shown = letters(body);
      EXPECT_TRUE(shown == meant) << parting(meant, shown);
      // No macro's name is printed as a word of the text (a word hyphenated at
      // the end of a line is one word).
      std::istringstream words(std::regex_replace(body, std::regex("-\n *"), ""));
      for (std::string word; words >> word;) {
        const std::string bare = std::regex_replace(word, std::regex("^[^A-Za-z]+|[^A-Za-z]+$"), "");
        EXPECT_TRUE(bare == "No" || CALLED.count(bare) == 0) << "a macro's name in the text: " << word;
      }
    }
  }
}

TEST(ManPage, QuotesCloseBeforeTheNextOpens) {
  require_tool("/usr/bin/mandoc", "mandoc");
  for (const char* page : PAGES) {
    SCOPED_TRACE(page);
    int status;
    // mandoc's ASCII output quotes with ` and '.
    const std::string body = body_of(shell_output("/usr/bin/mandoc -Tascii " + std::string(page), status));
    bool open = false;
    size_t opened = 0;
    for (size_t i = 0; i < body.size(); ++i) {
      if (body[i] == '`') {
        ASSERT_FALSE(open) << "a quote opens inside another: " << body.substr(opened, i - opened + 20);
        open = true;
        opened = i;
      } else if (body[i] == '\'' && open) {
        open = false;
      }
    }
    EXPECT_FALSE(open) << body.substr(opened, 40);
  }
}

// The text between a section's heading and the next one.
std::string section(const std::string& page, const std::string& heading) {
  const size_t start = page.find("\n.Sh " + heading + "\n");
  if (start == std::string::npos) return "";
  const size_t end = page.find("\n.Sh ", start + 1);
  return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(ManPage, NamesEveryCommandOptionVariableFileAndExitCode) {
  const std::string page = read_text(PAGE);
  ASSERT_FALSE(page.empty());
  EXPECT_NE(page.find("\n.Os tarvik " TARVIK_VERSION "\n"), std::string::npos) << "the footer names the tool";
  for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "ENVIRONMENT", "FILES", "EXIT STATUS", "EXAMPLES",
                              "DIAGNOSTICS", "SEE ALSO"})
    EXPECT_NE(section(page, heading), "") << heading;
  EXPECT_NE(page.find(".Nm tarvik-small"), std::string::npos);

  // Every command and option of the usage text is described in a list entry.
  CommandDir dir;
  const RunResult usage = dir.run({"--help"});
  ASSERT_EQ(usage.exit_code, 0);
  std::istringstream lines(usage.out);
  int commands = 0, options = 0;
  const std::regex command("^tarvik ([a-z]+(?: (?:node|area|areas|nodes|config))?)\\b.*");
  const std::regex option("^(?:-([a-z]), )?--([a-z-]+).*");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, command)) {
      ++commands;
      const std::string entry = "\n.It Cm " + m[1].str();
      EXPECT_TRUE(page.find(entry + " ") != std::string::npos || page.find(entry + "\n") != std::string::npos) << line;
    } else if (std::regex_match(line, m, option)) {
      ++options;
      const std::string entry = m[1].matched ? "\n.It Fl " + m[1].str() + " " : "\n.It Fl -" + m[2].str();
      EXPECT_NE(page.find(entry), std::string::npos) << line;
      EXPECT_NE(page.find("Fl -" + m[2].str()), std::string::npos) << line;
    }
  }
  EXPECT_GE(commands, 15);
  EXPECT_GE(options, 7);

  const std::string environment = section(page, "ENVIRONMENT");
  for (const char* variable : {"TARVIK_CONFIG", "TARVIK_CHARSET", "TARVIK_WAIT", "TASK", "TARVIK_DRIVE_"})
    EXPECT_NE(environment.find(".It Ev " + std::string(variable)), std::string::npos) << variable;
  const std::string files = section(page, "FILES");
  for (const char* file : {"fastecho.cfg", "fastecho.bak", "fastecho.new", "fastecho.prv", "FEBUSY.*"})
    EXPECT_NE(files.find(".It Pa " + std::string(file) + "\n"), std::string::npos) << file;

  // The exit codes are those of the tool's own list, every one of them.
  std::set<std::string> codes, described;
  const std::string header = read_text(SOURCE_DIR "/src/base/exit_codes.h");
  const std::regex code("constexpr int EXIT_[A-Z_]+ = ([0-9]+);");
  for (auto m = std::sregex_iterator(header.begin(), header.end(), code); m != std::sregex_iterator(); ++m)
    codes.insert((*m)[1]);
  const std::string exit_status = section(page, "EXIT STATUS");
  const std::regex item("\n\\.It ([0-9]+)\n");
  for (auto m = std::sregex_iterator(exit_status.begin(), exit_status.end(), item); m != std::sregex_iterator(); ++m)
    described.insert((*m)[1]);
  EXPECT_GE(codes.size(), 6u);
  EXPECT_EQ(described, codes);

  // The JSON documents' version key.
  EXPECT_NE(page.find("{\"format\":1,"), std::string::npos);
}

// The value of a layout constant of src/store/*.h, or of a sum or difference
// of them ("HDR_SEMAPHORE_DIR_END - HDR_SEMAPHORE_DIR"), or of a literal.
long layout_value(const std::string& expression, const std::map<std::string, long>& constants) {
  long value = 0;
  int sign = 1;
  std::istringstream terms(expression);
  for (std::string term; terms >> term;) {
    if (term == "+" || term == "-") {
      sign = term == "+" ? 1 : -1;
      continue;
    }
    const auto known = constants.find(term);
    if (known != constants.end()) {
      value += sign * known->second;
    } else if (std::isdigit(static_cast<unsigned char>(term[0])) != 0) {
      value += sign * std::stol(term, nullptr, 0);
    } else {
      ADD_FAILURE() << "no constant " << term;
    }
  }
  return value;
}

TEST(ManPage, JsonPageNamesEveryNameAndOffsetOfTheDocument) {
  const std::string page = read_text(JSON_PAGE);
  ASSERT_FALSE(page.empty());
  EXPECT_NE(page.find("\n.Os tarvik " TARVIK_VERSION "\n"), std::string::npos) << "the footer names the tool";
  for (const char* heading : {"NAME", "DESCRIPTION", "EXAMPLES", "SEE ALSO"})
    EXPECT_NE(section(page, heading), "") << heading;
  EXPECT_NE(read_text(PAGE).find("\n.Xr tarvik-json 5"), std::string::npos) << "tarvik(1) sends the reader here";

  // The constants of the layouts, for the fields' offsets.
  std::map<std::string, long> constants;
  const std::regex constant("constexpr (?:size_t|uint16_t|uint8_t|int) ([A-Z_0-9]+) = ([^;]+);");
  for (const char* header : {"layout.h", "node_layout.h", "area_layout.h"}) {
    const std::string text = read_text(SOURCE_DIR "/src/store/" + std::string(header));
    ASSERT_FALSE(text.empty()) << header;
    for (auto m = std::sregex_iterator(text.begin(), text.end(), constant); m != std::sregex_iterator(); ++m)
      constants[(*m)[1]] = layout_value((*m)[2], constants);
  }
  const std::string fields = read_text(SOURCE_DIR "/src/document/record_fields.cpp");
  ASSERT_FALSE(fields.empty());

  // Every field of every kind of record, with its offset, in the page's
  // section of that record: "\n.It Ql name\nAt offset:" in a list of fields,
  // "\n.Ql name\n(offset" in a sentence.
  const struct {
    const char* table;
    const char* heading;
  } kinds[] = {
      {"HEADER_FIELDS", "The header"},  {"NODE_FIELDS", "Nodes"},  {"AREA_FIELDS", "Areas"},
      {"AKA_FIELDS", "Blocks"},         {"PACKER_FIELDS", "Blocks"}, {"GROUP_DEFAULT_FIELDS", "Blocks"},
      {"FORWARD_FIELDS", "Blocks"},
  };
  const std::regex field("\\{\"([a-z_]+)\", FieldKind::[a-z_]+, ([A-Za-z_0-9 +-]+)[,}]");
  int named = 0;
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.table);
    const size_t start = fields.find(std::string("constexpr Field ") + kind.table + "[] = {");
    ASSERT_NE(start, std::string::npos);
    const std::string table = fields.substr(start, fields.find("};", start) - start);
    const size_t heading = page.find("\n.Ss " + std::string(kind.heading) + "\n");
    ASSERT_NE(heading, std::string::npos) << kind.heading;
    const std::string part = page.substr(heading, page.find("\n.Ss ", heading + 1) - heading);
    for (auto m = std::sregex_iterator(table.begin(), table.end(), field); m != std::sregex_iterator(); ++m) {
      ++named;
      const std::string name = (*m)[1];
      const std::string offset = std::to_string(layout_value((*m)[2], constants));
      EXPECT_TRUE(part.find("\n.It Ql " + name + "\nAt " + offset + ": ") != std::string::npos ||
                  part.find("\n.Ql " + name + "\n(" + offset) != std::string::npos)
          << name << " at " << offset;
    }
  }
  EXPECT_GE(named, 45);

  // The names of flags, words and blocks, the sections and the keys of the
  // document's own.
  std::set<std::string> names = {"format", "digest", "header", "nodes", "areas", "blocks",
                                 "unnamed", "hex",   "type",   "entries", "tail", "data"};
  const std::regex flag("\\{[01], [A-Z_]+, \"([a-z_]+)\"\\}");
  for (auto m = std::sregex_iterator(fields.begin(), fields.end(), flag); m != std::sregex_iterator(); ++m)
    names.insert((*m)[1]);
  const std::regex words("_WORDS\\[\\] = \\{([^}]*)\\}");
  const std::regex quoted("\"([A-Za-z]+)\"");
  for (auto m = std::sregex_iterator(fields.begin(), fields.end(), words); m != std::sregex_iterator(); ++m) {
    const std::string list = (*m)[1];
    for (auto w = std::sregex_iterator(list.begin(), list.end(), quoted); w != std::sregex_iterator(); ++w)
      names.insert((*w)[1]);
  }
  const std::regex block("\\{(?:BLOCK_[A-Z_]+|0x[0-9A-F]+), \"([a-z_]+)\",");
  for (auto m = std::sregex_iterator(fields.begin(), fields.end(), block); m != std::sregex_iterator(); ++m)
    names.insert((*m)[1]);
  EXPECT_GE(names.size(), 35u);
  for (const std::string& name : names)
    EXPECT_TRUE(page.find(" Ql " + name + "\n") != std::string::npos || page.find(" Ql " + name + " ") != std::string::npos ||
                page.find(".Ql " + name + "\n") != std::string::npos || page.find(".Ql " + name + " ") != std::string::npos)
        << name;
}

// What the comparison reads from a source, on the forms that have gone wrong.
TEST(ManPage, SourceIsReadAsItsAuthorMeantIt) {
  const struct {
    const char* source;
    const char* meant;
  } cases[] = {
      {".Dq \\&No such user Ar mask", "Nosuchusermask"},
      {".Dq No such user Ar mask", "Nosuchusermask"},  // mdoc would drop the "No"
      {".Dq Ar node No already passive", "nodealreadypassive"},
      {".Pq Ql 2:* , Ql 5020/*", "25020"},
      {".It Fl -charset Ns = Ns Ar name", "charsetname"},
      {".Op Oo Cm \\&! Oc Ns Ar param ...", "param"},
      {".Nm\n.Nm tarvik-small\n.Ar \"the same\"", "tarviktarviksmallthesame"},
      {"See\n.Nm .", "Seetarvik"},
      {".Bl -enum\n.It\nfirst\n.It\nsecond\n.El", "1first2second"},
      {".Ql C:\\eFE At home", "CFEAthome"},
      {".Dd January 2, 2027\n.Os tarvik 1.0.0\n.Bl -tag -width \"G c\"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(meant_letters(c.source), c.meant) << c.source;
}

}  // namespace
