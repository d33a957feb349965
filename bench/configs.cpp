// Builds the benchmark's configurations: deterministic, so two runs of the
// benchmark measure the same bytes, and shaped like a busy hub's fastecho.cfg
// (many echoes of a few hierarchies, nodes and points of a few nets, forty
// subscriptions a node, message bases in JAM, Squish and MSG).
#include "configs.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace bench {

namespace {

// splitmix64: small, fast and the same everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }

 private:
  uint64_t state_;
};

constexpr std::array<const char*, 14> HIERARCHIES = {"RU",  "SU",  "FIDO", "N5020", "R50",  "ZONE2", "OS2",
                                                     "XSU", "FTN", "MO",   "SPB",   "TALK", "HAM",   "LINUX"};
constexpr std::array<const char*, 20> TOPICS = {"SYSOP",   "GENERAL", "HUMOR", "LINUX",   "HARDWARE", "MODEM", "BOOKS",
                                                "MUSIC",   "CARS",    "FOOD",  "SPORT",   "TRAVEL",   "JOBS",  "NEWS",
                                                "C.LANG",  "GAMES",   "RADIO", "SCIENCE", "HISTORY",  "PHOTO"};
constexpr std::array<const char*, 12> FIRST_NAMES = {"Ivan",  "Sergey", "Olga",   "Anna",   "Dmitry", "Elena",
                                                     "Pavel", "Mikhail", "Tatiana", "Andrey", "Natalia", "Victor"};
constexpr std::array<const char*, 12> LAST_NAMES = {"Petrov",   "Ivanov",  "Smirnova", "Kuznetsov", "Volkova", "Popov",
                                                    "Sokolov",  "Lebedev", "Kozlova",  "Novikov",   "Morozov", "Orlov"};

// Area numbers spread over the whole range of max_areas with gaps, as years of
// rmarea and addarea leave them: multiplying by an odd number is a bijection
// modulo a power of two.
uint16_t area_number(uint32_t index, uint16_t max_areas) {
  return static_cast<uint16_t>((index * 7919u) % max_areas);
}

std::string area_name(uint32_t index) {
  if (index == 0) return "NETMAIL";
  if (index == 1) return "BADMAIL";
  if (index == 2) return "DUPES";
  const uint32_t combos = HIERARCHIES.size() * TOPICS.size();
  std::string name = HIERARCHIES[index % HIERARCHIES.size()];
  name += '.';
  name += TOPICS[(index / HIERARCHIES.size()) % TOPICS.size()];
  if (index >= combos) name += "." + std::to_string(index / combos);
  return name;
}

// An eight-character DOS base name from an echo tag.
std::string base_name(const std::string& name, uint32_t index) {
  std::string base;
  for (char c : name)
    if (c != '.' && base.size() < 4) base += c;
  std::string digits = std::to_string(index);
  while (base.size() + digits.size() < 8) base += '0';
  return base + digits;
}

fixture::Address node_address(uint32_t index) {
  fixture::Address a{2, static_cast<uint16_t>(5000 + index / 400), static_cast<uint16_t>(1 + index % 400), 0};
  // Every eighth record is a point of the node before it.
  if (index % 8 == 7) {
    a.node = static_cast<uint16_t>(a.node - 1);
    a.point = 1;
  }
  return a;
}

std::string address_text(const fixture::Address& a) {
  std::string text = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  if (a.point != 0) text += "." + std::to_string(a.point);
  return text;
}

std::string password(Random& random) {
  std::string text;
  for (int i = 0; i < 8; ++i) text += static_cast<char>('A' + random.below(26));
  return text;
}

// `hmb_boards`: the boards handed out so far; a Hudson base has 200 and no
// two areas share one.
fixture::Area make_area(uint32_t index, const Shape& shape, Random& random, uint16_t& hmb_boards) {
  fixture::Area area;
  area.name = area_name(index);
  area.number = area_number(index, shape.max_areas);
  area.group = static_cast<uint8_t>(random.below(6));
  area.aka_index = static_cast<uint8_t>(random.below(2));
  area.read_security = static_cast<uint16_t>(random.below(3) * 10);
  area.write_security = static_cast<uint16_t>(area.read_security + 10);
  area.days = static_cast<int16_t>(30 + random.below(60));
  area.messages = static_cast<int16_t>(500 + random.below(1500));
  area.recv_days = static_cast<int16_t>(random.below(15));
  const std::string topic = TOPICS[(index / HIERARCHIES.size()) % TOPICS.size()];
  area.description = "Talk about " + topic + " in the " + HIERARCHIES[index % HIERARCHIES.size()] + " echoes";
  if (index < 3) {
    area.type = static_cast<uint8_t>(index == 0 ? 1 : index == 1 ? 3 : 4);  // netmail, badmail, dupes
    area.storage = 1;                                                       // MSG
    area.path = "C:\\FE\\" + area.name;
    area.description = area.name == "NETMAIL" ? "Netmail" : area.name == "BADMAIL" ? "Bad mail" : "Duplicates";
    return area;
  }
  area.type = random.below(20) == 0 ? 2 : 0;  // a few local areas among the echoes
  const uint32_t kind = random.below(20);
  const std::string base = base_name(area.name, index);
  if (kind < 10 || (kind == 19 && hmb_boards == 200)) {
    area.storage = 3;
    area.path = "C:\\FE\\JAM\\" + base;
  } else if (kind < 15) {
    area.storage = 2;
    area.path = "D:\\SQUISH\\" + base;
  } else if (kind < 17) {
    area.storage = 1;
    area.path = "C:\\FE\\MSG\\" + base;
  } else if (kind < 19) {
    area.storage = 7;  // passed through
  } else {
    area.storage = 0;
    area.board = ++hmb_boards;
  }
  // tinyseen, keepseen, sometimes mandatory, passive or autoadded; remote bit
  // on about half of them.
  if (random.below(2) == 0) area.flags |= 0x02;
  if (random.below(3) == 0) area.flags |= 0x10;
  if (random.below(30) == 0) area.flags |= 0x20;
  if (random.below(40) == 0) area.flags |= 0x08;
  if (random.below(10) == 0) area.flags |= 0x01;
  if (random.below(2) == 0) area.flags2 |= 0x08;
  return area;
}

fixture::Node make_node(uint32_t index, const Shape& shape, Random& random) {
  fixture::Node node;
  node.address = node_address(index);
  node.aka_index = static_cast<uint8_t>(random.below(2));
  node.flags = random.below(50) == 0 ? 0x01 : 0x00;
  node.arc_attr = static_cast<uint8_t>(random.below(3) | (random.below(4) == 0 ? 0x04 : 0));
  node.packer = static_cast<uint8_t>((random.below(4) == 3 ? 15 : random.below(3)) << 1);
  node.pkt_password = password(random);
  node.password = password(random);
  node.security_level = static_cast<uint16_t>(10 * (1 + random.below(20)));
  for (uint8_t& g : node.groups) g = static_cast<uint8_t>(random.below(256));
  node.arc_size = static_cast<uint16_t>(300 + random.below(700));
  node.sysop_name = std::string(FIRST_NAMES[random.below(FIRST_NAMES.size())]) + " " +
                    LAST_NAMES[random.below(LAST_NAMES.size())];
  // Distinct echoes (not the netmail, bad-mail and dupe boards), in no order.
  while (node.areas.size() < static_cast<size_t>(shape.subscriptions)) {
    const uint16_t number = area_number(3 + random.below(shape.areas - 3u), shape.max_areas);
    if (std::find(node.areas.begin(), node.areas.end(), number) == node.areas.end()) node.areas.push_back(number);
  }
  return node;
}

fixture::GroupDefault group_default(uint8_t group, uint8_t storage, const std::string& path, uint8_t flags) {
  fixture::GroupDefault d;
  d.group = group;
  d.area_template.group = group;
  d.area_template.storage = storage;
  d.area_template.path = path;
  d.area_template.flags = flags;
  d.area_template.read_security = 0;
  d.area_template.write_security = 10;
  d.area_template.days = 60;
  d.area_template.messages = 1000;
  d.area_template.recv_days = 14;
  return d;
}

}  // namespace

Shape large_shape() { return {"large", 4000, 15000, 8192, 16384, 40}; }
Shape maximum_shape() { return {"maximum", 65535, 16384, 65535, 16384, 40}; }

fixture::Config make_config(const Shape& shape, Targets& targets) {
  fixture::Config config;
  config.semaphore_dir = "$[TARVIK_BENCH_SEM]";
  config.max_areas = shape.max_areas;
  config.max_node_count = shape.max_node_count;
  config.node_record_size = static_cast<uint16_t>(95 + shape.max_areas / 8);
  config.akas = {{2, 5020, 1234, 0}, {2, 5020, 1235, 0}, {21, 1, 121, 0}};
  config.packers = {"ZIP", "ARJ", "RAR"};
  config.group_defaults = {group_default(0, 3, "C:\\FE\\JAM\\NEW", 0x02), group_default(1, 7, "", 0x18),
                           group_default(2, 2, "D:\\SQUISH\\NEW", 0x02)};

  Random random(0x7A27u + shape.nodes);
  config.areas.reserve(shape.areas);
  uint16_t hmb_boards = 0;
  for (uint32_t i = 0; i < shape.areas; ++i) config.areas.push_back(make_area(i, shape, random, hmb_boards));
  config.nodes.reserve(shape.nodes);
  for (uint32_t i = 0; i < shape.nodes; ++i) config.nodes.push_back(make_node(i, shape, random));
  // Two uplinks take forwarded AreaFix requests; the second lies behind the
  // node that rmnode removes, so its position must move.
  config.forwards = {{0, "C:\\FE\\UPLINK1.LST"}, {static_cast<uint16_t>(shape.nodes - 1), "C:\\FE\\UPLINK2.LST"}};
  // The packers under both block types, FastEcho's and its DOS tools', so that
  // both builds (tarvik-small reads the DOS one) show the same reports.
  config.blocks = {fixture::aka_block(config.akas), fixture::packer_block(config.packers),
                   fixture::packer_block(config.packers, fixture::DOS_PACKER_BLOCK_TYPE),
                   fixture::group_defaults_block(config.group_defaults, config.group_default_size),
                   fixture::forward_areafix_block(config.forwards)};

  // The edited records lie in the middle of their tables.
  const uint32_t middle_node = shape.nodes / 2 & ~7u;  // not a point
  fixture::Node& node = config.nodes[middle_node];
  node.flags = 0;
  config.nodes[middle_node + 1].flags = 0x01;
  targets.node = address_text(node.address);
  targets.passive_node = address_text(config.nodes[middle_node + 1].address);
  targets.removed_node = address_text(config.nodes[middle_node + 2].address);
  targets.new_node = "2:6000/1";

  const uint32_t middle_area = shape.areas / 2;
  uint32_t sub = middle_area;
  while (std::find(node.areas.begin(), node.areas.end(), config.areas[sub].number) != node.areas.end()) ++sub;
  targets.subscribe_area = config.areas[sub].name;
  for (uint32_t i = 3; i < shape.areas; ++i)
    if (config.areas[i].number == node.areas.front()) targets.unsubscribe_area = config.areas[i].name;
  fixture::Area& charea = config.areas[shape.areas / 3];
  charea.flags = static_cast<uint8_t>(charea.flags & ~0x20);
  targets.charea_area = charea.name;
  fixture::Area& removed = config.areas[middle_area + 7];
  removed.type = 0;
  targets.removed_area = removed.name;

  targets.nodes_full = shape.nodes >= shape.max_node_count;
  targets.areas_full = shape.areas >= shape.max_areas;
  return config;
}

std::vector<std::string> batch_lines(const fixture::Config& config, int count) {
  std::unordered_map<uint16_t, size_t> area_of_number;
  for (size_t i = 0; i < config.areas.size(); ++i) area_of_number[config.areas[i].number] = i;
  const size_t nodes = config.nodes.size(), areas = config.areas.size();
  std::vector<std::string> lines;
  for (int k = 0; static_cast<int>(lines.size()) < count; ++k) {
    // 37 is prime to the table's length: every line has a node of its own.
    const fixture::Node& node = config.nodes[(static_cast<size_t>(k) * 37 + 11) % nodes];
    const std::string address = address_text(node.address);
    const auto has = [&node](uint16_t number) {
      return std::find(node.areas.begin(), node.areas.end(), number) != node.areas.end();
    };
    switch (k % 3) {
      case 0: {
        size_t a = 3 + (static_cast<size_t>(k) * 101) % (areas - 3);
        while (has(config.areas[a].number)) a = 3 + (a - 2) % (areas - 3);
        lines.push_back("subscribe " + address + " " + config.areas[a].name);
        break;
      }
      case 1:
        lines.push_back("chnode " + address + " level " + std::to_string(node.security_level + 1));
        break;
      default:
        lines.push_back("unsubscribe " + address + " " +
                        config.areas[area_of_number.at(node.areas[static_cast<size_t>(k) % node.areas.size()])].name);
        break;
    }
  }
  return lines;
}

}  // namespace bench
