// addarea through the real binary: the new record, its number and board, the group templates,
// and the file afterwards.
#include "areas/area_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace areatest;

namespace {

// Runs the addarea command on small configurations written to disk and compares its console
// output, exit code and the resulting file byte for byte. In the table tests a case gets its own
// directory: install writes the configuration and returns the old bytes, the command runs, and
// then expect_saved or expect_untouched judges the files. The expected file normally comes from
// appending the new area to the same Config and building it again, so other bytes must stay as
// they were. Template cases instead patch the old bytes, because a copied record keeps remnants
// that a Config does not describe.
const std::string FULL_LINES =
    "Can't add area: max area count exceeded!\nUse \"fesetup -R<n>,<a>\" to increase maximum area records\n";
// The part up to the last dot takes 41 characters, so the cut to 51 keeps ten of the 19 x's. The
// name is also expected in upper case.
const std::string NAME_60 = "this.is.an.area.name.of.sixty.characters.xxxxxxxxxxxxxxxxxxx";
// Mixed case shows that descriptions, unlike names, are stored as typed; the first 51 characters
// end with "Mixed".
const std::string DESC_60 = "A description Of Sixty characters, written in Mixed case....";

// One successful run. Exit code 0 and an empty error stream are required for these rows, so
// notices about truncation or a long group belong in `out`.
struct Success {
  std::vector<std::string> args;
  std::string out;
  fixture::Area area;  // the new record
};

TEST(Addarea, NewRecords) {
  // The number is 2 throughout because addarea_config uses 0, 1, 3, 4 and 5. Groups run A to Z as
  // 0 to 25 and then 1 to 6 as 26 to 31, with "0" the same as Z. A chosen HMB board is 3, since
  // boards 1 and 2 are held by HMB areas. The longest path, 4 + 51 = 55 characters, fills its
  // 56-byte field together with the NUL.
  const Success cases[] = {
      {{"linux.ger", "German Linux", "a", "EchoMail", "passthru"}, "",
       new_area("LINUX.GER", "German Linux", 0, 0, 7, NO_BOARD, 2)},
      {{"N", "d", "b", "NETMAIL", "PassThru", "C:\\IGNORED"}, "", new_area("N", "d", 1, 1, 7, NO_BOARD, 2)},
      {{"L", "", "1", "local", "passthru"}, "", new_area("L", "", 26, 2, 7, NO_BOARD, 2)},
      {{"L", "d", "6", "local", "passthru"}, "", new_area("L", "d", 31, 2, 7, NO_BOARD, 2)},
      {{"Z", "d", "0", "local", "passthru"}, "", new_area("Z", "d", 25, 2, 7, NO_BOARD, 2)},
      {{"G", "d", "bc", "echomail", "passthru"}, "Area group must be a single character, I'll use 'B'\n",
       new_area("G", "d", 1, 0, 7, NO_BOARD, 2)},
      {{NAME_60, DESC_60, "a", "echomail", "passthru"},
       "Area name truncated to 51 chars\nArea description truncated to 51 chars\n",
       new_area("THIS.IS.AN.AREA.NAME.OF.SIXTY.CHARACTERS.XXXXXXXXXX", DESC_60.substr(0, 51), 0, 0, 7, NO_BOARD, 2)},
      // HMB: a given board, or the lowest that no HMB area has.
      {{"H", "d", "a", "echomail", "HMB", "12"}, "", new_area("H", "d", 0, 0, 0, 12, 2)},
      {{"H", "d", "a", "echomail", "qbbs", "5"}, "", new_area("H", "d", 0, 0, 0, 5, 2)},
      {{"H", "d", "a", "echomail", "HMB", "200"}, "", new_area("H", "d", 0, 0, 0, 200, 2)},
      {{"H", "d", "a", "echomail", "HMB", "12x"}, "", new_area("H", "d", 0, 0, 0, 12, 2)},
      {{"H", "d", "a", "echomail", "HMB", "007"}, "", new_area("H", "d", 0, 0, 0, 7, 2)},
      {{"H", "d", "a", "echomail", "HMB", "3"}, "", new_area("H", "d", 0, 0, 0, 3, 2)},  // MSG.X has no board
      {{"H", "d", "a", "echomail", "HMB"}, "", new_area("H", "d", 0, 0, 0, 3, 2)},
      {{"H", "d", "a", "echomail", "Qbbs", ""}, "", new_area("H", "d", 0, 0, 0, 3, 2)},
      // Message bases: the path in upper case, the board field 16384.
      {{"J", "d", "a", "echomail", "JAM", "jam\\linux"}, "", new_area("J", "d", 0, 0, 3, NO_BOARD, 2, "JAM\\LINUX")},
      {{"M", "d", "a", "echomail", "msg", "msg\\linux\\"}, "",
       new_area("M", "d", 0, 0, 1, NO_BOARD, 2, "MSG\\LINUX\\")},
      {{"S", "d", "a", "echomail", "Squish", "sq\\base"}, "", new_area("S", "d", 0, 0, 2, NO_BOARD, 2, "SQ\\BASE")},
      {{"J", "d", "a", "echomail", "JAM", "jambase"}, "", new_area("J", "d", 0, 0, 3, NO_BOARD, 2, "JAMBASE")},
      {{"J", "d", "a", "echomail", "JAM", "p55\\" + std::string(51, 'x')}, "",
       new_area("J", "d", 0, 0, 3, NO_BOARD, 2, "P55\\" + std::string(51, 'X'))},
  };
  for (const Success& c : cases) {
    SCOPED_TRACE(joined(c.args));
    CommandDir dir;
    fixture::Config config = addarea_config(dir);
    // Must come before the new area is pushed: these bytes are what the backup has to equal, while
    // the later build describes the file after the command.
    const std::vector<uint8_t> old_bytes = install(dir, config);
    expect_output(dir.run(words("addarea", c.args)), c.out, "", 0);
    config.areas.push_back(c.area);
    expect_saved(dir, old_bytes, fixture::build(config));
  }
}

// The lowest number no area uses, below max_areas and below the nodes' bits.
TEST(Addarea, AreaNumbers) {
  struct Case {
    const char* what;
    // Limits the number of records as well as the numbers: with 3 and areas 0, 5, 9 the table is
    // full although 1 and 2 are free.
    uint16_t max_areas;
    // One byte holds the bits of eight areas, so 1 allows numbers 0 to 7 and 64 allows 0 to 511.
    uint16_t bit_bytes;  // area bits per node record
    std::vector<uint16_t> numbers;
    int expected;  // -1: refused as full
  };
  const Case cases[] = {
      {"empty table", 512, 64, {}, 0},
      {"a gap", 512, 64, {0, 1, 3}, 2},
      {"unordered", 512, 64, {3, 0, 2}, 1},
      {"no gap", 512, 64, {0, 1, 2}, 3},
      {"the last number below max_areas", 4, 64, {0, 1, 2}, 3},
      {"numbers at or above max_areas are no obstacle", 4, 64, {4, 5, 6}, 0},
      {"duplicates of a damaged file", 512, 64, {0, 1, 1, 0}, 2},
      {"count at max_areas with free numbers", 3, 64, {0, 5, 9}, -1},
      {"count above max_areas", 2, 64, {0, 5, 9}, -1},
      {"max_areas 0", 0, 64, {}, -1},
      {"the nodes' bits end before max_areas", 512, 1, {0, 1, 2, 3, 4, 5, 6, 7}, -1},
      {"the last bit", 512, 1, {0, 1, 2, 3, 4, 5, 6}, 7},
      {"numbers beyond the bits are no obstacle", 512, 1, {0, 8, 600, 65535}, 1},
      {"node records without area bits", 512, 0, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandDir dir;
    fixture::Config config = base_config(dir);
    config.max_areas = c.max_areas;
    // A node record is 95 bytes without its area bits, so 64 bit bytes make 159 and none make 95.
    config.node_record_size = static_cast<uint16_t>(95 + c.bit_bytes);
    // This node is linked to area 0 and goes unchanged into the expected file, so adding an area
    // must not alter node records.
    config.nodes = {make_node(addr(2, 5020, 15), {0})};
    for (size_t i = 0; i < c.numbers.size(); ++i)
      config.areas.push_back(make_area("AREA" + std::to_string(i), c.numbers[i]));
    const std::vector<uint8_t> old_bytes = install(dir, config);
    const RunResult run = dir.run({"addarea", "NEW", "d", "a", "echomail", "passthru"});
    // A full count and a lack of usable numbers are refused alike, with the same text and exit
    // code 1.
    if (c.expected < 0) {
      expect_output(run, "", FULL_LINES, 1);
      expect_untouched(dir, old_bytes);
    } else {
      expect_output(run, "", "", 0);
      config.areas.push_back(new_area("NEW", "d", 0, 0, 7, NO_BOARD, static_cast<uint16_t>(c.expected)));
      expect_saved(dir, old_bytes, fixture::build(config));
    }
  }
}

// Only HMB areas hold boards: for a given board as for a chosen one.
TEST(Addarea, HmbBoards) {
  struct Case {
    const char* what;
    std::vector<fixture::Area> areas;
    std::string board;  // "" : none given
    std::string err;    // empty: added
    // Compared only when `err` is empty; rows that expect a refusal leave it 0.
    uint16_t expected;
  };
  std::vector<fixture::Area> all_boards;
  // Board b gets area number b - 1, so the numbers stay 0 to 199 without a gap and the new area's
  // number is again the size of the table.
  for (uint16_t b = 1; b <= 200; ++b) all_boards.push_back(make_area("HMB" + std::to_string(b), static_cast<uint16_t>(b - 1), 0, b));
  // A copy, so that changing its last area leaves `all_boards` with its 200 boards taken.
  std::vector<fixture::Area> last_free = all_boards;
  last_free.back().storage = 3;  // a JAM area whose board field holds 200
  const Case cases[] = {
      {"given, taken by an HMB area", {make_area("X", 0, 0, 7), make_area("TAKEN", 1, 0, 12)}, "12",
       "HMB board 12 already used by area TAKEN\n", 0},
      {"given, the first of two holders named", {make_area("FIRST", 0, 0, 5), make_area("SECOND", 1, 0, 5)}, "5",
       "HMB board 5 already used by area FIRST\n", 0},
      {"given, in the board field of other storages", {make_area("P", 0, 7, 12), make_area("J", 1, 3, 12)}, "12",
       "", 12},
      {"given, the lowest board", {make_area("J", 0, 3, 1)}, "1", "", 1},
      {"chosen, none in use", {make_area("J", 0, 3, 1)}, "", "", 1},
      {"chosen, boards outside 1..200 ignored",
       {make_area("A", 0, 0, 0), make_area("B", 1, 0, 250), make_area("C", 2, 0, 1), make_area("D", 3, 0, 16384)},
       "", "", 2},
      {"chosen, all 200 in use", all_boards, "", "No free HMB board available!\n", 0},
      {"chosen, the last one free", last_free, "", "", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandDir dir;
    fixture::Config config = base_config(dir);
    config.areas = c.areas;
    const std::vector<uint8_t> old_bytes = install(dir, config);
    std::vector<std::string> args = {"addarea", "NEW", "d", "a", "echomail", "HMB"};
    // Left out altogether when no board is given; an empty argument in its place is tried by the
    // Qbbs row of NewRecords.
    if (!c.board.empty()) args.push_back(c.board);
    const RunResult run = dir.run(args);
    if (!c.err.empty()) {
      expect_output(run, "", c.err, 1);
      expect_untouched(dir, old_bytes);
    } else {
      expect_output(run, "", "", 0);
      // The table size serves as the new number because the areas in these cases are numbered from
      // 0 without gaps. A new case has to keep to that.
      config.areas.push_back(
          new_area("NEW", "d", 0, 0, 0, c.expected, static_cast<uint16_t>(c.areas.size())));
      expect_saved(dir, old_bytes, fixture::build(config));
    }
  }
}

// The data of the last group-defaults block (type 6) of a file.
size_t group_defaults_data(const std::vector<uint8_t>& file) {
  size_t found = 0;
  // The 32-bit value at 4640 is the total length of the blocks that follow the fixed header.
  const size_t end = HEADER + u32_at(file, 4640);
  // A block is a 2-byte type, a 4-byte data length and the data, so the step is 6 plus the length.
  // The condition keeps the six bytes read here inside the block area. Without a type 6 block the
  // result stays 0, so callers must install one.
  for (size_t at = HEADER; at + 6 <= end; at += 6 + u32_at(file, at + 2))
    if (u16_at(file, at) == 6) found = at + 6;
  return found;
}

// A record made from a template: the template's 190 bytes as they lie in the
// file, with the fields addarea sets written over them (texts with their NUL only).
std::vector<uint8_t> from_template(const std::vector<uint8_t>& file, size_t at, const fixture::Area& a) {
  std::vector<uint8_t> rec(file.begin() + long(at), file.begin() + long(at + AREA_SIZE));
  // Writes through the reference into `rec` and leaves what follows the NUL alone: "NEW" over
  // "TEMPLATE.NAME..." leaves "LATE.NAME..." from byte 4 on. An empty text changes just the first
  // byte.
  auto text = [&rec](size_t offset, const std::string& s) {
    std::copy(s.begin(), s.end(), rec.begin() + long(offset));
    rec[offset + s.size()] = 0;
  };
  text(0, a.name);
  put_u16_at(rec, 52, a.board);
  put_u16_at(rec, 54, a.number);
  rec[61] = a.group;
  // Type goes in the high four bits and storage in the low four: type 2 with storage 7 gives 0x27.
  rec[62] = static_cast<uint8_t>(a.type << 4 | a.storage);
  text(82, a.path);
  text(138, a.description);
  return rec;
}

TEST(Addarea, GroupTemplates) {
  // The values are chosen to stand out. Board, number, group, type and storage must be replaced by
  // those of the new area, while securities, flags, days and the other settings must come through.
  // The long texts leave tails behind the shorter new ones.
  fixture::Area tpl;
  tpl.name = "TEMPLATE.NAME.LONGER.THAN.THE.NEW";
  tpl.description = "Template description, long";
  tpl.path = "C:\\TEMPLATE\\PATH\\LONG";
  tpl.board = 99;
  tpl.number = 77;
  tpl.read_security = 10;
  tpl.write_security = 20;
  tpl.aka_index = 1;
  // Differs from the groups 1 and 3 of the entries, so a lookup by the template's own group would
  // find nothing.
  tpl.group = 5;
  tpl.type = 2;
  tpl.storage = 1;
  tpl.flags = 0x3F;
  tpl.flags2 = 0xFF;
  tpl.days = -3;
  tpl.messages = 500;
  tpl.recv_days = 14;
  fixture::Area second = tpl;
  // Tells the two entries of group 1 apart; taking the second one would show up as 99 instead of
  // 10.
  second.read_security = 99;
  const std::vector<fixture::GroupDefault> entries = {{1, tpl}, {1, second}, {3, second}};

  struct Case {
    const char* what;
    std::vector<std::string> args;  // group, storage, value
    uint16_t entry_size;            // of the block
    uint16_t header_size;           // group_default_size in the header
    uint8_t count;                  // group_default_count
    size_t block_cut;               // bytes cut off the end of the block's data
    int entry;                      // the template used, -1: none
  };
  // An entry is 16 bytes and then a 190-byte area record, so 206 is the least usable size and 205
  // yields no template. With 100 bytes cut, the data is 518 bytes long while the third entry
  // covers 412 to 618, so it is passed over and a zero-filled record is made.
  const Case cases[] = {
      {"the first entry of the group", {"b", "passthru"}, 206, 206, 3, 0, 0},
      {"a later group", {"D", "JAM", "j\\new"}, 206, 206, 3, 0, 2},
      {"a group without defaults", {"A", "passthru"}, 206, 206, 3, 0, -1},
      {"larger entries", {"D", "HMB", "9"}, 220, 220, 3, 0, 2},
      {"entries beyond the count", {"D", "passthru"}, 206, 206, 2, 0, -1},
      {"an entry not whole in the block", {"D", "passthru"}, 206, 206, 3, 100, -1},
      {"entries too small for a template", {"B", "passthru"}, 206, 205, 3, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandDir dir;
    fixture::Config config = base_config(dir);
    config.areas = {make_area("OLD", 0)};
    fixture::Block block = fixture::group_defaults_block(entries, c.entry_size);
    block.data.resize(block.data.size() - c.block_cut);
    config.blocks = {fixture::aka_block(config.akas), fixture::packer_block(config.packers, tested_packer_block_type()), block};
    config.group_default_size = c.header_size;
    config.group_default_count = c.count;
    const std::vector<uint8_t> old_bytes = install(dir, config);
    std::vector<std::string> args = {"addarea", "new", "New area", c.args[0], "echomail"};
    // Starts at the second element because the group was already passed, ahead of the area type.
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    expect_output(dir.run(args), "", "", 0);

    const uint8_t group = c.args[0] == "b" || c.args[0] == "B" ? 1 : c.args[0] == "D" ? 3 : 0;
    const uint8_t storage = c.args[1] == "JAM" ? 3 : c.args[1] == "HMB" ? 0 : 7;
    const uint16_t board = storage == 0 ? 9 : NO_BOARD;
    const std::string path = storage == 3 ? "J\\NEW" : "";
    const fixture::Area made = new_area("NEW", "New area", group, 0, storage, board, 1, path);
    std::vector<uint8_t> expected;
    if (c.entry < 0) {
      config.areas.push_back(made);
      expected = fixture::build(config);
    } else {
      expected = old_bytes;
      // The table grows from one area to two; this count is the only change expected in the old
      // bytes, and the record is appended at the end.
      put_u16_at(expected, 8, 2);
      // Steps over whole entries and then the 16 bytes before the record: entry 2 of size 220
      // starts its record at 2 * 220 + 16 = 456 in the block's data.
      const size_t at = group_defaults_data(old_bytes) + size_t(c.entry) * c.entry_size + 16;
      const std::vector<uint8_t> rec = from_template(old_bytes, at, made);
      expected.insert(expected.end(), rec.begin(), rec.end());
    }
    expect_saved(dir, old_bytes, expected);
  }
}

// The arguments must be valid for addarea_config, or the run would end before the save whose
// failure is tested. The last argument is empty because addarea prints nothing before saving.
TEST(Addarea, StoreFailuresPassedOn) {
  expect_store_failures_passed_on(addarea_config, {"addarea", "NEW", "d", "a", "echomail", "passthru"}, "");
}

}  // namespace
