// Reads the readable description of a configuration into a fixture::Config.
//
// One item per line; a word that begins with "#" starts a comment that runs
// to the end of the line; blank lines are ignored. Words are separated by blanks. A
// value may be written in double quotes to hold blanks or to be empty; there
// are no escapes, so backslashes in DOS paths are written as they are.
// Numbers are decimal, or hexadecimal with 0x. Addresses are zone:net/node or
// zone:net/node.point. Group letters are A to Z and 1 to 6.
//
// Header lines (each optional; the defaults are those of fixture::Config):
//   revision 6
//   semaphore_dir C:\FE\SEM        (empty or missing: no busy semaphore)
//   max_areas 512
//   max_node_count 256
//   node_record_size 159           (95 + the bytes of the area bit set)
//   area_record_size 190
//   group_default_size 206
//   aka_count 2                    (default: the number of aka lines)
//   group_default_count 1          (default: the number of group_default lines)
//   forward_count 1                (default: the number of forward lines)
//   node_count / area_count / extension_size N   (overrides for damaged files)
//
// Extension blocks, in the order AKA block, packer block, group defaults,
// forward AreaFix:
//   aka 2:5020/1234                (the first one is the main address)
//   packer ZIP                     (entries are numbered from 0 in line order)
//   group_default group=A <area keys> nodes=<n>,<n>,...
//                                  (the template of new areas of group A, and
//                                  the node positions linked to them by default)
//   forward <node position> file=<request file name>
//
// Node records, in line order:
//   node <address> <keys and words>
//     sysop="Ivan Petrov"  password=SECRET  pktpwd=PKT  aka=<index>
//     packer=<index>|none  (none: plain packets, index 15)  packerbyte=<raw byte>
//     level=<n>  arcsize=<n>  groups=<letters> (sets their bits)  areas=<n>,<n>,...
//     arcdest=<address>  (default: filler)  flags=<raw byte>  attr=<raw byte>
//     words: passive added hold crash direct zero
//     ("added" is flag bit 1; "zero": uninterpreted bytes 0, as addnode makes them)
//
// Area records, in line order:
//   area <name> <keys and words>
//     number=<n> board=<n> read=<n> write=<n> aka=<index> group=<letter>
//     type=echomail|netmail|local|badmail|dupes|<n>
//     storage=hmb|qbbs|msg|squish|jam|passthru|<n>
//     path=<text> desc=<text> days=<n> messages=<n> recvdays=<n> (signed)
//     flags=<name>,<name>,...  names: autoadd tinyseen cpd passive keepseen
//       mandatory hide remote ("remote" sets the raw bit, which the report
//       shows as Manual: No)
//     rawflags=<byte> rawflags2=<byte>  (or-ed into the two flag bytes)
//     word: zero (uninterpreted bytes 0, as addarea makes them without template)
//   group_default takes the same keys, with name=<text> for the template's tag.
#include "fecfg/fixture.h"

#include <cstdlib>
#include <optional>
#include <string_view>
#include <type_traits>

namespace fixture {

namespace {

struct Word {
  std::string key;  // empty for a plain word
  std::string value;
};

// Splits a line into words; false when a quote is not closed.
bool split_line(const std::string& line, std::vector<std::string>& words, std::string& error) {
  size_t i = 0;
  words.clear();
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size() || line[i] == '#') break;
    std::string word;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
      if (line[i] == '"') {
        size_t end = line.find('"', i + 1);
        if (end == std::string::npos) {
          error = "unclosed quote";
          return false;
        }
        word.append(line, i + 1, end - i - 1);
        i = end + 1;
      } else {
        word += line[i++];
      }
    }
    words.push_back(word);
  }
  return true;
}

Word split_word(const std::string& w) {
  // Only the first '=' outside the value counts; quotes were removed already.
  size_t eq = w.find('=');
  if (eq == std::string::npos) return {"", w};
  return {w.substr(0, eq), w.substr(eq + 1)};
}

bool parse_number(const std::string& text, long long min, long long max, long long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 0);
  if (*end != '\0' || v < min || v > max) return false;
  out = v;
  return true;
}

template <typename T>
bool number_as(const std::string& text, T& out) {
  long long v = 0;
  long long min = std::is_signed_v<T> ? -32768 : 0;
  long long max = sizeof(T) == 1 ? 255 : (std::is_signed_v<T> ? 32767 : (sizeof(T) == 2 ? 65535 : 4294967295LL));
  if (!parse_number(text, min, max, v)) return false;
  out = static_cast<T>(v);
  return true;
}

bool parse_addr(const std::string& text, Address& out) {
  size_t colon = text.find(':'), slash = text.find('/');
  if (colon == std::string::npos || slash == std::string::npos || slash < colon) return false;
  size_t dot = text.find('.', slash);
  std::string point = dot == std::string::npos ? "0" : text.substr(dot + 1);
  std::string node = text.substr(slash + 1, (dot == std::string::npos ? text.size() : dot) - slash - 1);
  return number_as(text.substr(0, colon), out.zone) && number_as(text.substr(colon + 1, slash - colon - 1), out.net) &&
         number_as(node, out.node) && number_as(point, out.point);
}

// A list of numbers separated by commas.
bool number_list(const std::string& text, std::vector<uint16_t>& out) {
  size_t start = 0;
  bool ok = true;
  while (ok && start <= text.size() && !text.empty()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    uint16_t n = 0;
    ok = number_as(text.substr(start, comma - start), n);
    out.push_back(n);
    start = comma + 1;
  }
  return ok;
}

int group_of(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= '1' && c <= '6') return 26 + (c - '1');
  return -1;
}

bool parse_node(const std::vector<std::string>& words, Node& node, std::string& error) {
  if (words.size() < 2 || !parse_addr(words[1], node.address)) {
    error = "node needs an address";
    return false;
  }
  for (size_t i = 2; i < words.size(); ++i) {
    Word w = split_word(words[i]);
    bool ok = true;
    if (w.key.empty()) {
      if (w.value == "passive") node.flags |= 0x01;
      else if (w.value == "added") node.flags |= 0x02;
      else if (w.value == "hold") node.arc_attr = static_cast<uint8_t>((node.arc_attr & ~3) | 1);
      else if (w.value == "crash") node.arc_attr = static_cast<uint8_t>((node.arc_attr & ~3) | 2);
      else if (w.value == "direct") node.arc_attr |= 0x04;
      else if (w.value == "zero") node.zero_filled = true;
      else ok = false;
    } else if (w.key == "sysop") node.sysop_name = w.value;
    else if (w.key == "password") node.password = w.value;
    else if (w.key == "pktpwd") node.pkt_password = w.value;
    else if (w.key == "aka") ok = number_as(w.value, node.aka_index);
    else if (w.key == "packer") {
      uint8_t index = 15;
      ok = w.value == "none" || (number_as(w.value, index) && index <= 15);
      node.packer = static_cast<uint8_t>((node.packer & ~0x1E) | (index << 1));
    } else if (w.key == "packerbyte") ok = number_as(w.value, node.packer);
    else if (w.key == "level") ok = number_as(w.value, node.security_level);
    else if (w.key == "arcsize") ok = number_as(w.value, node.arc_size);
    else if (w.key == "flags") ok = number_as(w.value, node.flags);
    else if (w.key == "attr") ok = number_as(w.value, node.arc_attr);
    else if (w.key == "arcdest") {
      Address a;
      ok = parse_addr(w.value, a);
      node.arc_dest = a;
    } else if (w.key == "groups") {
      for (char c : w.value) {
        int g = group_of(c);
        if (g < 0) ok = false;
        else node.groups[g / 8] = static_cast<uint8_t>(node.groups[g / 8] | (0x80 >> (g % 8)));
      }
    } else if (w.key == "areas") {
      ok = number_list(w.value, node.areas);
    } else ok = false;
    if (!ok) {
      error = "node: can't use \"" + words[i] + "\"";
      return false;
    }
  }
  return true;
}

bool parse_area_words(const std::vector<std::string>& words, size_t first, Area& area, uint8_t* group_out,
                      std::string& error) {
  static const struct {
    const char* name;
    int byte;  // 0: area_flags, 1: area_flags2
    uint8_t mask;
  } FLAGS[] = {{"autoadd", 0, 0x01},   {"tinyseen", 0, 0x02},  {"cpd", 0, 0x04}, {"passive", 0, 0x08},
               {"keepseen", 0, 0x10},  {"mandatory", 0, 0x20}, {"hide", 1, 0x04}, {"remote", 1, 0x08}};
  static const char* const TYPES[] = {"echomail", "netmail", "local", "badmail", "dupes"};
  static const struct {
    const char* name;
    uint8_t value;
  } STORAGES[] = {{"hmb", 0}, {"qbbs", 0}, {"msg", 1}, {"squish", 2}, {"jam", 3}, {"passthru", 7}};

  for (size_t i = first; i < words.size(); ++i) {
    Word w = split_word(words[i]);
    bool ok = true;
    if (w.key.empty()) {
      ok = w.value == "zero";
      if (ok) area.zero_filled = true;
    } else if (w.key == "name") area.name = w.value;
    else if (w.key == "number") ok = number_as(w.value, area.number);
    else if (w.key == "board") ok = number_as(w.value, area.board);
    else if (w.key == "read") ok = number_as(w.value, area.read_security);
    else if (w.key == "write") ok = number_as(w.value, area.write_security);
    else if (w.key == "aka") ok = number_as(w.value, area.aka_index);
    else if (w.key == "group") {
      int g = w.value.size() == 1 ? group_of(w.value[0]) : -1;
      ok = g >= 0 || number_as(w.value, area.group);
      if (g >= 0) area.group = static_cast<uint8_t>(g);
      if (group_out) *group_out = area.group;
    } else if (w.key == "type") {
      ok = false;
      for (uint8_t t = 0; t < 5; ++t)
        if (w.value == TYPES[t]) area.type = t, ok = true;
      if (!ok) ok = number_as(w.value, area.type) && area.type <= 15;
    } else if (w.key == "storage") {
      ok = false;
      for (const auto& s : STORAGES)
        if (w.value == s.name) area.storage = s.value, ok = true;
      if (!ok) ok = number_as(w.value, area.storage) && area.storage <= 15;
    } else if (w.key == "path") area.path = w.value;
    else if (w.key == "desc") area.description = w.value;
    else if (w.key == "days") ok = number_as(w.value, area.days);
    else if (w.key == "messages") ok = number_as(w.value, area.messages);
    else if (w.key == "recvdays") ok = number_as(w.value, area.recv_days);
    else if (w.key == "rawflags") {
      uint8_t v = 0;
      ok = number_as(w.value, v);
      area.flags |= v;
    } else if (w.key == "rawflags2") {
      uint8_t v = 0;
      ok = number_as(w.value, v);
      area.flags2 |= v;
    } else if (w.key == "flags") {
      size_t start = 0;
      while (ok && start < w.value.size()) {
        size_t comma = w.value.find(',', start);
        if (comma == std::string::npos) comma = w.value.size();
        std::string_view name(w.value.data() + start, comma - start);
        bool known = false;
        for (const auto& f : FLAGS) {
          if (name != f.name) continue;
          known = true;
          (f.byte == 0 ? area.flags : area.flags2) |= f.mask;
        }
        ok = known;
        start = comma + 1;
      }
    } else ok = false;
    if (!ok) {
      error = "area: can't use \"" + words[i] + "\"";
      return false;
    }
  }
  return true;
}

template <typename T>
bool header_number(const std::vector<std::string>& words, T& out, std::string& error) {
  if (words.size() != 2 || !number_as(words[1], out)) {
    error = words[0] + " needs one number";
    return false;
  }
  return true;
}

template <typename T>
bool header_optional(const std::vector<std::string>& words, std::optional<T>& out, std::string& error) {
  T v{};
  if (!header_number(words, v, error)) return false;
  out = v;
  return true;
}

bool parse_line(const std::vector<std::string>& words, Config& out, std::string& error) {
  const std::string& item = words[0];
  if (item == "revision") return header_number(words, out.revision, error);
  if (item == "max_areas") return header_number(words, out.max_areas, error);
  if (item == "max_node_count") return header_number(words, out.max_node_count, error);
  if (item == "node_record_size") return header_number(words, out.node_record_size, error);
  if (item == "area_record_size") return header_number(words, out.area_record_size, error);
  if (item == "group_default_size") return header_number(words, out.group_default_size, error);
  if (item == "aka_count") return header_optional(words, out.aka_count, error);
  if (item == "group_default_count") return header_optional(words, out.group_default_count, error);
  if (item == "forward_count") return header_optional(words, out.forward_count, error);
  if (item == "node_count") return header_optional(words, out.node_count, error);
  if (item == "area_count") return header_optional(words, out.area_count, error);
  if (item == "extension_size") return header_optional(words, out.extension_size, error);
  if (item == "semaphore_dir") {
    if (words.size() > 2) {
      error = "semaphore_dir: quote a directory with blanks";
      return false;
    }
    out.semaphore_dir = words.size() == 2 ? words[1] : "";
    return true;
  }
  if (item == "aka") {
    Address a;
    if (words.size() != 2 || !parse_addr(words[1], a)) {
      error = "aka needs one address";
      return false;
    }
    out.akas.push_back(a);
    return true;
  }
  if (item == "packer") {
    if (words.size() != 2) {
      error = "packer needs one name";
      return false;
    }
    out.packers.push_back(words[1]);
    return true;
  }
  if (item == "node") {
    Node node;
    if (!parse_node(words, node, error)) return false;
    out.nodes.push_back(node);
    return true;
  }
  if (item == "area") {
    Area area;
    if (words.size() < 2) {
      error = "area needs a name";
      return false;
    }
    area.name = words[1];
    if (!parse_area_words(words, 2, area, nullptr, error)) return false;
    out.areas.push_back(area);
    return true;
  }
  if (item == "group_default") {
    GroupDefault gd;
    bool has_group = false;
    std::vector<std::string> area_words;
    for (size_t i = 1; i < words.size(); ++i) {
      if (words[i].rfind("group=", 0) == 0) has_group = true;
      if (words[i].rfind("nodes=", 0) == 0) {
        if (!number_list(words[i].substr(6), gd.nodes)) {
          error = "group_default: can't use \"" + words[i] + "\"";
          return false;
        }
      } else {
        area_words.push_back(words[i]);
      }
    }
    if (!has_group) {
      error = "group_default needs group=<letter>";
      return false;
    }
    if (!parse_area_words(area_words, 0, gd.area_template, &gd.group, error)) return false;
    out.group_defaults.push_back(gd);
    return true;
  }
  if (item == "forward") {
    ForwardAreaFix forward;
    if (words.size() < 2 || !number_as(words[1], forward.uplink)) {
      error = "forward needs a node position";
      return false;
    }
    for (size_t i = 2; i < words.size(); ++i) {
      Word w = split_word(words[i]);
      if (w.key != "file") {
        error = "forward: can't use \"" + words[i] + "\"";
        return false;
      }
      forward.request_file = w.value;
    }
    out.forwards.push_back(forward);
    return true;
  }
  error = "unknown item \"" + item + "\"";
  return false;
}

}  // namespace

bool parse_description(const std::string& text, Config& out, std::string& error) {
  size_t start = 0;
  int line_number = 0;
  std::vector<std::string> words;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    std::string why;
    if (!split_line(line, words, why) || (!words.empty() && !parse_line(words, out, why))) {
      error = "line " + std::to_string(line_number) + ": " + why;
      return false;
    }
  }
  return true;
}

}  // namespace fixture
