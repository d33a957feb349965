// The node report of "check node": one block of lines per node.
#include "nodes/node_report.h"

#include "addr/address.h"
#include "addr/bitset.h"
#include "addr/groups.h"
#include "base/bytes.h"
#include "base/message.h"
#include "store/area_layout.h"
#include "store/config_store.h"
#include "store/node_layout.h"
#include "text/code_page.h"
#include "text/record_lines.h"

#include <bit>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>

AreaNumberIndex index_areas_by_number() {
  AreaNumberIndex index;
  index.name_lines = TextCache(gathering_room(Gathering::area_lines));
  const size_t bits = area_bit_bytes() * 8;
  const uint32_t areas = area_count();
  const std::vector<uint16_t> number_of = area_numbers();
  uint32_t numbers = 0;  // one more than the highest number that has a bit
  for (uint16_t number : number_of)
    if (number < bits && number + 1u > numbers) numbers = number + 1u;
  index.start.assign(numbers + 1, 0);
  for (uint16_t number : number_of)
    if (number < numbers) ++index.start[number + 1];
  for (uint32_t n = 0; n < numbers; ++n) index.start[n + 1] += index.start[n];
  index.positions.resize(index.start[numbers]);
  std::vector<uint32_t> fill(index.start.begin(), index.start.end() - 1);
  for (uint32_t i = 0; i < areas; ++i)
    if (number_of[i] < numbers) index.positions[fill[number_of[i]]++] = i;
  index.scratch.resize(index.positions.size());
  index.marked_words.assign((static_cast<size_t>(areas) + 63) / 64, 0);
  index.marked_summary.assign((index.marked_words.size() + 63) / 64, 0);
  return index;
}

namespace {

// The table positions of the areas whose bits are set in the node's area bits, in
// table order. A damaged file may give two areas one number; both are listed, as
// the bit says the node has that number. The positions are marked in a set of
// their own (a bit per position, and a bit per word that has marks) and read
// back from it in order: a visit of the marked words alone, where sorting them
// would cost a comparison and more for each (row "maximum, check node all":
// 88 ms, 119 ms with a sort). Each position is marked at most once, so the list
// never outgrows index.scratch, which is that long from the start.
std::span<const uint32_t> subscribed_areas(const uint8_t* area_bits, AreaNumberIndex& index) {
  uint64_t* const marked = index.marked_words.data();
  uint64_t* const summary = index.marked_summary.data();
  const uint32_t numbers = static_cast<uint32_t>(index.start.size() - 1);
  auto mark = [marked, summary](uint32_t position) {
    marked[position / 64] |= uint64_t{1} << (position % 64);
    summary[position / 4096] |= uint64_t{1} << (position / 64 % 64);
  };
  for_each_set_bit(area_bits, area_bit_bytes(), numbers, [&](uint32_t number) {
    for (uint32_t k = index.start[number]; k < index.start[number + 1]; ++k) mark(index.positions[k]);
  });
  // The marks are taken away as they are read, for the next node.
  uint32_t* const found = index.scratch.data();
  uint32_t* next = found;
  for (size_t group = 0; group < index.marked_summary.size(); ++group) {
    uint64_t words = std::exchange(summary[group], 0);
    while (words != 0) {
      const size_t w = group * 64 + static_cast<size_t>(std::countr_zero(words));
      words &= words - 1;
      uint64_t bits = std::exchange(marked[w], 0);
      while (bits != 0) {
        *next++ = static_cast<uint32_t>(w * 64 + static_cast<size_t>(std::countr_zero(bits)));
        bits &= bits - 1;
      }
    }
  }
  return {found, next};
}

const char* arc_mode_text(uint8_t arc_attr) {
  switch (arc_attr & ARC_MODE_MASK) {
    case ARC_NONE: return "None";
    case ARC_HOLD: return "Hold";
    case ARC_CRASH: return "Crash";
    default: return "Unknown";
  }
}

}  // namespace

namespace {

std::string address_text(const FtnAddress& address) {
  char text[ADDRESS_TEXT_SIZE];
  return std::string(text, static_cast<size_t>(format_address(address, text)));
}

// An index at or above aka_count, or one beyond the entries the AKA block
// really holds, selects no address: shown as 0:0/0 rather than read from
// outside the block.
FtnAddress own_aka(const uint8_t* node) {
  FtnAddress aka = zero_address;
  aka_address(node[NODE_AKA_INDEX], aka);
  return aka;
}

// Index 15 is FastEcho's "plain packets". Any other index that the packer
// block does not hold (or a file without that block) names no packer.
std::string_view packer_of(const uint8_t* node) {
  const unsigned packer = packer_index(node[NODE_PACKER]);
  std::string_view packer_text = "PKT";
  if (packer != PACKER_NONE && !packer_name(packer, packer_text)) packer_text = "Unknown";
  return packer_text;
}

// GrAvail lists the groups whose bits are clear: the complement of the letters
// that chnode's "groups" and addnode store. All 32 bits set shows nothing.
struct GroupLetters {
  char letters[GROUP_COUNT];
  size_t count = 0;
  std::string_view text() const { return {letters, count}; }
};

static_assert(GROUP_COUNT == 32, "the group bits are one 32-bit word");

GroupLetters available_groups(const uint8_t* node) {
  // The clear bits are walked as the set bits of the complement: a test of
  // each bit would be a branch on bits that follow no pattern.
  GroupLetters available;
  const uint8_t* groups = node + NODE_GROUPS;
  uint32_t clear = ~(uint32_t{groups[0]} << 24 | uint32_t{groups[1]} << 16 | uint32_t{groups[2]} << 8 | groups[3]);
  while (clear != 0) {
    const int g = std::countl_zero(clear);
    available.letters[available.count++] = group_letter(g);
    clear &= ~(uint32_t{1} << (31 - g));
  }
  return available;
}

// The line "  <name>" and its newline of the area at a table position.
auto make_area_line(uint32_t position) {
  return [position](std::string& texts) {
    // A damaged file may leave a name without its NUL: it ends with its field.
    texts += "  ";
    append_shown(texts, field_text(area_record(position) + AREA_NAME, AREA_NAME_WIDTH));
    texts += '\n';
  };
}

// Makes the lines of all areas, in table order: into their slots where the
// budget has room for the slots, else into name_lines as far as it holds them.
void make_all_area_lines(AreaNumberIndex& areas, uint16_t area_total) {
  areas.line_slots.take_room(area_total, gathering_room(Gathering::area_lines) / 2);
  if (!areas.line_slots.ready()) {
    for (uint32_t position = 0; position < area_total; ++position)
      areas.name_lines.get(position, area_total, make_area_line(position));
    return;
  }
  // Written straight into the slots; a line that does not fit is made in
  // name_lines when a node has it.
  std::string converted;
  for (uint32_t position = 0; position < area_total; ++position) {
    const std::string_view name = shown_view(field_text(area_record(position) + AREA_NAME, AREA_NAME_WIDTH), converted);
    char* line = areas.line_slots.room(position, name.size() + 3);
    if (line == nullptr) continue;
    line[0] = ' ';
    line[1] = ' ';
    std::memcpy(line + 2, name.data(), name.size());
    line[name.size() + 2] = '\n';
  }
}

}  // namespace

void print_node_report(const uint8_t* node, AreaNumberIndex& areas) {
  const uint16_t area_total = area_count();
  if (++areas.nodes_reported == AreaNumberIndex::NODES_BEFORE_ALL_LINES) make_all_area_lines(areas, area_total);
  const FtnAddress address = read_address(node + NODE_ADDRESS);
  RecordLines lines;
  lines.block.ch('\n');
  char address_digits[ADDRESS_TEXT_SIZE];
  const std::string_view address_view(address_digits, static_cast<size_t>(format_address(address, address_digits)));
  lines.field("Address: ", address_view);
  // ArcDest shows the node's own address again, not the arc_dest field, which
  // only addnode ever writes.
  lines.field("ArcDest: ", address_view);

  // A damaged file may leave a text without its NUL: print it up to the end of
  // its field, never beyond.
  lines.text_field("RealNam: ", field_text(node + NODE_SYSOP_NAME, SYSOP_NAME_WIDTH));
  lines.yes_no_field("Passive: ", node[NODE_FLAGS] & NODE_PASSIVE);
  const uint8_t arc_attr = node[NODE_ARC_ATTR];
  lines.block.literal("ArcAttr: ");
  lines.block.text(arc_mode_text(arc_attr));
  if (arc_attr & ARC_DIRECT) lines.block.literal("/Direct");
  lines.block.ch('\n');
  lines.text_field("Passwrd: ", field_text(node + NODE_PASSWORD, PASSWORD_WIDTH));
  lines.text_field("PktPass: ", field_text(node + NODE_PKT_PASSWORD, PASSWORD_WIDTH));
  // The own AKA and the packer come from a handful of entries: their texts
  // are made once per entry and run.
  const uint8_t aka_index = node[NODE_AKA_INDEX];
  lines.field("MyAka:   ", areas.aka_texts.get(aka_index, 256, [node](std::string& texts) {
    texts += address_text(own_aka(node));
  }));
  const unsigned packer = packer_index(node[NODE_PACKER]);
  lines.field("Packer:  ", areas.packer_texts.get(packer, PACKER_NONE + 1, [node](std::string& texts) {
    append_shown(texts, packer_of(node));
  }));
  lines.unsigned_field("SecLevl: ", get_u16(node + NODE_SECURITY_LEVEL));
  lines.block.literal("ArcSize: ");
  lines.block.number(get_u16(node + NODE_ARC_SIZE));
  lines.block.literal("K\n");
  lines.field("GrAvail: ", available_groups(node).text());

  lines.block.literal("Areas:\n");
  // The area lines go from their slots or the cache straight into the output.
  const std::span<const uint32_t> positions = subscribed_areas(node + NODE_AREA_BITS, areas);
  lines.block.flush();
  for (uint32_t position : positions)
    if (!areas.line_slots.append(position))
      out_append(areas.name_lines.get(position, area_total, make_area_line(position)));
}

JsonObject node_report_json(const uint8_t* node, AreaNumberIndex& areas) {
  // The fields of the record first: in the small build, reading the areas'
  // records may replace the record that `node` points into.
  JsonObject report;
  const std::string address = address_text(read_address(node + NODE_ADDRESS));
  report["address"] = address;
  report["arc_dest"] = address;
  report["sysop"] = utf8_text(field_text(node + NODE_SYSOP_NAME, SYSOP_NAME_WIDTH));
  report["passive"] = (node[NODE_FLAGS] & NODE_PASSIVE) != 0;
  report["arc_mode"] = arc_mode_text(node[NODE_ARC_ATTR]);
  report["direct"] = (node[NODE_ARC_ATTR] & ARC_DIRECT) != 0;
  report["password"] = utf8_text(field_text(node + NODE_PASSWORD, PASSWORD_WIDTH));
  report["pkt_password"] = utf8_text(field_text(node + NODE_PKT_PASSWORD, PASSWORD_WIDTH));
  report["my_aka"] = address_text(own_aka(node));
  report["packer"] = utf8_text(packer_of(node));
  report["security_level"] = get_u16(node + NODE_SECURITY_LEVEL);
  report["arc_size_kb"] = get_u16(node + NODE_ARC_SIZE);
  JsonObject groups = JsonObject::array();
  const GroupLetters available = available_groups(node);
  for (char letter : available.text()) groups.push_back(std::string(1, letter));
  report["groups_available"] = std::move(groups);

  const uint16_t area_total = area_count();
  auto make_name = [](uint32_t position) {
    return [position](std::string& texts) {
      append_utf8(texts, field_text(area_record(position) + AREA_NAME, AREA_NAME_WIDTH));
    };
  };
  if (++areas.nodes_reported == AreaNumberIndex::NODES_BEFORE_ALL_LINES)
    for (uint32_t position = 0; position < area_total; ++position)
      areas.name_lines.get(position, area_total, make_name(position));
  JsonObject names = JsonObject::array();
  for (uint32_t position : subscribed_areas(node + NODE_AREA_BITS, areas))
    names.push_back(areas.name_lines.get(position, area_total, make_name(position)));
  report["areas"] = std::move(names);
  return report;
}
