// The fixture writer against a file laid out by hand: if the fixture put a
// field one byte off, every command test built on it would check the wrong
// thing.
#include "fecfg/fixture.h"

#include "harness/expect.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace {

// Low byte first. Indexing is unchecked in these readers, so a test should know the file is long
// enough before it uses them.
uint16_t u16_at(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) { return u16_at(b, at) | (uint32_t{u16_at(b, at + 2)} << 16); }
// Reads up to the first NUL, so a text that the fixture failed to terminate would show up with
// filler behind it.
std::string text_at(const std::vector<uint8_t>& b, size_t at) { return std::string(reinterpret_cast<const char*>(&b[at])); }

// One AKA, one node with 16 area bits, one area: every offset below is
// counted by hand from the start of the file.
fixture::Config tiny_config() {
  fixture::Config c;
  c.semaphore_dir = "/fe/sem";
  // Sixteen areas take two bytes of bits, which follow the 95 fixed bytes of a node record: hence
  // the record size of 97 below.
  c.max_areas = 16;
  // Differs from the number of nodes actually present, so that the two header fields can't be
  // mistaken for each other.
  c.max_node_count = 3;
  c.node_record_size = 97;
  c.akas = {{2, 5020, 1234, 0}};
  fixture::Node n;
  n.address = {2, 5020, 100, 7};
  n.aka_index = 1;
  n.flags = 0x03;
  n.arc_attr = 0x05;
  n.packer = 0x1E;
  n.pkt_password = "PKT";
  n.password = "SECRET";
  n.security_level = 0x1234;
  n.groups[0] = 0xC0;
  n.groups[3] = 0x21;
  n.arc_size = 500;
  n.sysop_name = "Ivan Petrov";
  n.areas = {0, 9, 15};
  c.nodes = {n};
  fixture::Area a;
  a.name = "R50.SYSOP";
  a.board = 0x4000;
  a.number = 9;
  a.read_security = 10;
  a.write_security = 20;
  a.aka_index = 2;
  a.group = 31;
  a.type = 4;
  a.storage = 7;
  a.flags = 0x22;
  a.flags2 = 0x0C;
  a.days = -2;
  a.messages = 500;
  a.recv_days = 7;
  a.path = "C:\\FE";
  a.description = "Sysops";
  c.areas = {a};
  return c;
}

// Header, then the six-byte head of the AKA block, then its 42 bytes of data: the node begins at
// 4692 and the area at 4789.
constexpr size_t NODE_AT = 4644 + 6 + 42;
constexpr size_t AREA_AT = NODE_AT + 97;

TEST(Fixture, TinyFileFieldsAtTheirOffsets) {
  std::vector<uint8_t> b = fixture::build(tiny_config());
  // An ASSERT, because the unchecked reads below would run past the end of a shorter file.
  ASSERT_EQ(b.size(), AREA_AT + 190);

  EXPECT_EQ(u16_at(b, 0), 6);
  EXPECT_EQ(u16_at(b, 6), 1);
  EXPECT_EQ(u16_at(b, 8), 1);
  EXPECT_EQ(text_at(b, 908), "/fe/sem");
  EXPECT_EQ(b[3230], 0);  // no forward-AreaFix records
  EXPECT_EQ(b[3231], 0);  // no group defaults
  EXPECT_EQ(b[3250], 1);
  EXPECT_EQ(u16_at(b, 4630), 190);
  EXPECT_EQ(u16_at(b, 4632), 206);
  EXPECT_EQ(u16_at(b, 4634), 16);
  EXPECT_EQ(u16_at(b, 4636), 3);
  EXPECT_EQ(u16_at(b, 4638), 97);
  // The total length of the blocks between the header and the first node, block heads included: 6
  // + 42.
  EXPECT_EQ(u32_at(b, 4640), 48u);

  // A block head is a 16-bit type followed by a 32-bit length that counts the data only, not the
  // head's own six bytes.
  EXPECT_EQ(u16_at(b, 4644), 7);
  EXPECT_EQ(u32_at(b, 4646), 42u);
  EXPECT_EQ(u16_at(b, 4650), 2);
  EXPECT_EQ(u16_at(b, 4652), 5020);
  EXPECT_EQ(u16_at(b, 4654), 1234);
  EXPECT_EQ(u16_at(b, 4656), 0);

  const size_t n = NODE_AT;
  EXPECT_EQ(u16_at(b, n + 0), 2);
  EXPECT_EQ(u16_at(b, n + 2), 5020);
  EXPECT_EQ(u16_at(b, n + 4), 100);
  EXPECT_EQ(u16_at(b, n + 6), 7);
  EXPECT_EQ(b[n + 16], 1);
  EXPECT_EQ(b[n + 20], 0x03);
  EXPECT_EQ(b[n + 21], 0x05);
  EXPECT_EQ(b[n + 22], 0x1E);
  EXPECT_EQ(text_at(b, n + 27), "PKT");
  EXPECT_EQ(text_at(b, n + 36), "SECRET");
  EXPECT_EQ(u16_at(b, n + 45), 0x1234);
  EXPECT_EQ(b[n + 47], 0xC0);
  // A group byte with no bit set is written as zero; it must not be left to filler, which would
  // read as set bits.
  EXPECT_EQ(b[n + 48], 0x00);
  EXPECT_EQ(b[n + 50], 0x21);
  EXPECT_EQ(u16_at(b, n + 57), 500);
  EXPECT_EQ(text_at(b, n + 59), "Ivan Petrov");
  // Areas are numbered from the highest bit of each byte. Area 9 is bit 1 of the second byte,
  // 0x40, and area 15 is bit 7, 0x01; together they give 0x41.
  EXPECT_EQ(b[n + 95], 0x80);  // area 0
  EXPECT_EQ(b[n + 96], 0x41);  // areas 9 and 15

  const size_t a = AREA_AT;
  EXPECT_EQ(text_at(b, a), "R50.SYSOP");
  EXPECT_EQ(u16_at(b, a + 52), 0x4000);
  EXPECT_EQ(u16_at(b, a + 54), 9);
  EXPECT_EQ(u16_at(b, a + 56), 10);
  EXPECT_EQ(u16_at(b, a + 58), 20);
  EXPECT_EQ(b[a + 60], 2);
  EXPECT_EQ(b[a + 61], 31);
  // Type and storage share one byte: type 4 in the upper half and storage 7 in the lower.
  EXPECT_EQ(b[a + 62], 0x47);
  EXPECT_EQ(b[a + 64], 0x22);
  EXPECT_EQ(b[a + 65], 0x0C);
  // The -2 days of the configuration, in two's complement.
  EXPECT_EQ(u16_at(b, a + 76), 0xFFFE);
  EXPECT_EQ(u16_at(b, a + 78), 500);
  EXPECT_EQ(u16_at(b, a + 80), 7);
  EXPECT_EQ(text_at(b, a + 82), "C:\\FE");
  EXPECT_EQ(text_at(b, a + 138), "Sysops");
}

TEST(Fixture, UninterpretedBytesAreFiller) {
  // Since filler is never zero in this range, a zero found in a built file was written on purpose,
  // and a field left out by mistake doesn't pass for one holding zero.
  for (size_t offset = 0; offset < 2000000; ++offset) ASSERT_NE(fixture::filler(offset), 0) << offset;
  // Neighbours and bytes one record apart differ, or a shifted record would
  // compare equal.
  EXPECT_NE(fixture::filler(5000), fixture::filler(5001));
  // 190 is the size of an area record.
  EXPECT_NE(fixture::filler(5000), fixture::filler(5000 + 190));

  std::vector<uint8_t> b = fixture::build(tiny_config());
  struct Span {
    size_t from, to;
  };
  // Half-open ranges. Those behind a text start after its NUL: "Ivan Petrov" has 11 characters, so
  // filler starts 12 bytes into its field, and "Sysops" with 6 characters leaves it from byte 7
  // on.
  const Span spans[] = {
      {2, 6},                           // header bytes before node_count
      {908 + 8, 3230},                  // behind the semaphore directory's NUL
      {3232, 3250},                     // between the two counts
      {3251, 4630},                     // up to area_record_size
      {4658, 4692},                     // rest of the AKA entry (block filler)
      {NODE_AT + 8, NODE_AT + 16},      // arc_dest left to filler
      {NODE_AT + 17, NODE_AT + 20},     // not interpreted
      {NODE_AT + 23, NODE_AT + 27},     // not interpreted
      {NODE_AT + 27 + 4, NODE_AT + 36}, // behind the packet password
      {NODE_AT + 51, NODE_AT + 57},     // not interpreted
      {NODE_AT + 59 + 12, NODE_AT + 95},
      {AREA_AT + 10, AREA_AT + 52},
      {AREA_AT + 63, AREA_AT + 64},
      {AREA_AT + 66, AREA_AT + 76},
      {AREA_AT + 82 + 6, AREA_AT + 138},
      {AREA_AT + 138 + 7, AREA_AT + 190},
  };
  for (const Span& s : spans) {
    for (size_t i = s.from; i < s.to; ++i) {
      ASSERT_NE(b[i], 0) << "offset " << i;
      // Outside the blocks, filler depends on the byte's position in the whole file. For bytes
      // inside the AKA block, from 4644 up to the node, only being non-zero is required.
      if (i < 4644 || i >= NODE_AT) {
        ASSERT_EQ(b[i], fixture::filler(i)) << "offset " << i;
      }
    }
  }
}

TEST(Fixture, ZeroFilledRecordsAndLoneRecords) {
  fixture::Config c = tiny_config();
  c.nodes[0].zero_filled = true;
  c.areas[0].zero_filled = true;
  std::vector<uint8_t> b = fixture::build(c);
  for (size_t i : {8u, 15u, 17u, 19u, 23u, 26u, 31u, 35u, 43u, 51u, 56u, 71u, 94u}) EXPECT_EQ(b[NODE_AT + i], 0) << "node byte " << i;
  for (size_t i : {10u, 51u, 63u, 66u, 75u, 88u, 137u, 145u, 189u}) EXPECT_EQ(b[AREA_AT + i], 0) << "area byte " << i;
  EXPECT_EQ(text_at(b, NODE_AT + 59), "Ivan Petrov");
  EXPECT_EQ(b[AREA_AT + 62], 0x47);

  // node_bytes and area_bytes give the records exactly as build() places them.
  for (bool zero : {false, true}) {
    fixture::Config d = tiny_config();
    d.nodes[0].zero_filled = zero;
    d.areas[0].zero_filled = zero;
    std::vector<uint8_t> file = fixture::build(d);
    std::vector<uint8_t> node(file.begin() + NODE_AT, file.begin() + AREA_AT);
    std::vector<uint8_t> area(file.begin() + AREA_AT, file.end());
    EXPECT_BYTES_EQ(node, fixture::node_bytes(d.nodes[0], 97, NODE_AT));
    EXPECT_BYTES_EQ(area, fixture::area_bytes(d.areas[0], AREA_AT));
  }
}

TEST(Fixture, BlocksAndOverrides) {
  fixture::Config c = tiny_config();
  c.packers = {"ZIP", "ARJ"};
  fixture::GroupDefault gd;
  gd.group = 3;
  gd.area_template.name = "TEMPLATE";
  gd.area_template.number = 77;
  gd.nodes = {0, 9, 111, 112};  // 112 lies beyond the 14 bytes of the bit set
  c.group_defaults = {gd};
  c.forwards = {{3, "AREAS.UPL"}, {0x1234, "B"}};
  // 16 bytes up to the template, 190 for the template itself and 14 for the node bits.
  c.group_default_size = 220;
  // This count and the extension size below contradict the single node and the real blocks on
  // purpose, to show that a header can be made to lie.
  c.node_count = 9;
  c.extension_size = 1;
  std::vector<uint8_t> b = fixture::build(c);
  const size_t packers = 4644 + 6 + 42;
  // The packer block follows the AKA block, at 4692, where the node stood in the tiny file. Its
  // length of 148 is two entries of 74 bytes.
  EXPECT_EQ(u16_at(b, packers), 0x100A);
  EXPECT_EQ(u32_at(b, packers + 2), 148u);
  EXPECT_EQ(text_at(b, packers + 6), "ZIP");
  EXPECT_EQ(text_at(b, packers + 6 + 74), "ARJ");
  const size_t groups = packers + 6 + 148;
  EXPECT_EQ(u16_at(b, groups), 6);
  EXPECT_EQ(u32_at(b, groups + 2), 220u);
  EXPECT_EQ(b[groups + 6], 3);
  // The bytes between the group number and the template are filler.
  for (size_t i = 1; i < 16; ++i) EXPECT_NE(b[groups + 6 + i], 0);
  EXPECT_EQ(text_at(b, groups + 6 + 16), "TEMPLATE");
  EXPECT_EQ(u16_at(b, groups + 6 + 16 + 54), 77);
  // The node bit set behind the template: bits 0, 9 and 111 only.
  const size_t node_bits = groups + 6 + 206;
  // Same bit order as for areas: node 0 is 0x80 of byte 0, node 9 is 0x40 of byte 1, and node 111
  // = 13 * 8 + 7 is 0x01 of byte 13. The bytes between must be zero, not filler.
  EXPECT_EQ(b[node_bits], 0x80);
  EXPECT_EQ(b[node_bits + 1], 0x40);
  for (size_t i = 2; i < 13; ++i) EXPECT_EQ(b[node_bits + i], 0) << i;
  EXPECT_EQ(b[node_bits + 13], 0x01);
  const size_t forwards = groups + 6 + 220;
  EXPECT_EQ(u16_at(b, forwards), 13);
  // Two records of 160 bytes each, which is why the second one is read 160 bytes further on.
  EXPECT_EQ(u32_at(b, forwards + 2), 320u);
  EXPECT_EQ(u16_at(b, forwards + 6), 3);
  EXPECT_NE(b[forwards + 6 + 2], 0);  // filler between the position and the name
  EXPECT_EQ(text_at(b, forwards + 6 + 4), "AREAS.UPL");
  EXPECT_NE(b[forwards + 6 + 4 + 56], 0);  // filler behind the name's field
  EXPECT_EQ(u16_at(b, forwards + 6 + 160), 0x1234);
  EXPECT_EQ(text_at(b, forwards + 6 + 164), "B");
  EXPECT_EQ(b[3230], 2);
  EXPECT_EQ(b[3231], 1);
  EXPECT_EQ(u16_at(b, 4632), 220);
  // The overrides change the header only, not what is laid out.
  EXPECT_EQ(u16_at(b, 6), 9);
  EXPECT_EQ(u32_at(b, 4640), 1u);
  // Still one node of 97 bytes and one area of 190, although the header claims nine nodes: 5685
  // bytes in all.
  EXPECT_EQ(b.size(), forwards + 6 + 320 + 97 + 190);

  // The same blocks handed in explicitly give the same file.
  fixture::Config d = c;
  // Also fixes the order in which build() places its own blocks: AKAs, packers, group defaults,
  // forwards. The copy keeps the header overrides, so the files can be equal to the last byte.
  d.blocks = {fixture::aka_block(c.akas), fixture::packer_block(c.packers),
              fixture::group_defaults_block(c.group_defaults, 220), fixture::forward_areafix_block(c.forwards)};
  EXPECT_BYTES_EQ(b, fixture::build(d));
}

TEST(FixtureDescription, ReadsItems) {
  // The items mix comments, a blank line, hexadecimal numbers, quoted texts with spaces and bare
  // switches, so that each way of writing a value is read at least once.
  const std::string text =
      "# comment\n"
      "semaphore_dir C:\\FE\\SEM  # trailing comment\n"
      "max_areas 256\n"
      "node_record_size 0x7F\n"
      "aka 2:5020/1234\n"
      "aka 21:1/121.3\n"
      "packer ZIP\n"
      "group_default group=B type=local nodes=3,17 storage=qbbs name=\"T\" desc=\"a b\"\n"
      "forward 7 file=AREAS.UPL\n"
      "forward_count 3\n"
      "node 2:5020/100 sysop=\"Ivan Petrov\" password=SECRET pktpwd=PKT aka=1 packer=1 passive hold direct "
      "groups=AZ6 level=10 arcsize=500 areas=0,1,9\n"
      "node 2:5020/1.2 packer=none crash zero arcdest=1:2/3.4\n"
      "area R50.SYSOP number=3 type=dupes storage=jam path=C:\\FE\\JAM\\R50 group=1 desc=\"Sysop talk\" "
      "flags=mandatory,tinyseen,remote,hide aka=1 read=10 write=20 days=-30 messages=500 recvdays=7 rawflags=0x80\n"
      "\n"
      "area X storage=passthru type=12 zero\n";
  fixture::Config c;
  std::string error;
  ASSERT_TRUE(fixture::parse_description(text, c, error)) << error;
  // Backslashes are taken literally, and the comment is cut off together with the blanks before
  // it.
  EXPECT_EQ(c.semaphore_dir, "C:\\FE\\SEM");
  EXPECT_EQ(c.max_areas, 256);
  EXPECT_EQ(c.node_record_size, 127);
  ASSERT_EQ(c.akas.size(), 2u);
  EXPECT_EQ(c.akas[1].zone, 21);
  EXPECT_EQ(c.akas[1].point, 3);
  EXPECT_EQ(c.packers, std::vector<std::string>{"ZIP"});
  ASSERT_EQ(c.group_defaults.size(), 1u);
  // Groups count from A = 0, and the letter has to reach both the default itself and its template.
  EXPECT_EQ(c.group_defaults[0].group, 1);
  EXPECT_EQ(c.group_defaults[0].area_template.group, 1);
  EXPECT_EQ(c.group_defaults[0].area_template.type, 2);
  EXPECT_EQ(c.group_defaults[0].area_template.storage, 0);
  EXPECT_EQ(c.group_defaults[0].area_template.name, "T");
  EXPECT_EQ(c.group_defaults[0].area_template.description, "a b");
  EXPECT_EQ(c.group_defaults[0].nodes, (std::vector<uint16_t>{3, 17}));
  ASSERT_EQ(c.forwards.size(), 1u);
  EXPECT_EQ(c.forwards[0].uplink, 7);
  EXPECT_EQ(c.forwards[0].request_file, "AREAS.UPL");
  // The stated count stands, although only one forward is listed.
  EXPECT_EQ(c.forward_count, 3);

  ASSERT_EQ(c.nodes.size(), 2u);
  const fixture::Node& n = c.nodes[0];
  EXPECT_EQ(n.address.node, 100);
  EXPECT_EQ(n.sysop_name, "Ivan Petrov");
  EXPECT_EQ(n.password, "SECRET");
  EXPECT_EQ(n.pkt_password, "PKT");
  EXPECT_EQ(n.aka_index, 1);
  // The packer's position is stored shifted left by one bit: 1 becomes 0x02. "none", checked on
  // the second node, is 0x1E, which is 15 shifted the same way.
  EXPECT_EQ(n.packer, 0x02);
  EXPECT_EQ(n.flags, 0x01);
  EXPECT_EQ(n.arc_attr, 0x05);
  EXPECT_EQ(n.groups[0], 0x80);
  // Letters are groups 0 to 25 and the digits 1 to 6 are 26 to 31. Z = 25 is 0x40 of byte 3 and 6
  // = 31 is 0x01 of it, together 0x41.
  EXPECT_EQ(n.groups[3], 0x41);
  EXPECT_EQ(n.security_level, 10);
  EXPECT_EQ(n.arc_size, 500);
  EXPECT_EQ(n.areas, (std::vector<uint16_t>{0, 1, 9}));
  EXPECT_FALSE(n.zero_filled);
  EXPECT_FALSE(n.arc_dest.has_value());
  const fixture::Node& p = c.nodes[1];
  EXPECT_EQ(p.address.point, 2);
  EXPECT_EQ(p.packer, 0x1E);
  EXPECT_EQ(p.arc_attr, 0x02);
  EXPECT_TRUE(p.zero_filled);
  ASSERT_TRUE(p.arc_dest.has_value());
  EXPECT_EQ(p.arc_dest->point, 4);

  ASSERT_EQ(c.areas.size(), 2u);
  const fixture::Area& a = c.areas[0];
  EXPECT_EQ(a.name, "R50.SYSOP");
  EXPECT_EQ(a.number, 3);
  EXPECT_EQ(a.type, 4);
  EXPECT_EQ(a.storage, 3);
  EXPECT_EQ(a.path, "C:\\FE\\JAM\\R50");
  EXPECT_EQ(a.group, 26);
  EXPECT_EQ(a.description, "Sysop talk");
  // The named flags are spread over two bytes: 0x22 here, to which rawflags adds 0x80, and 0x0C in
  // flags2.
  EXPECT_EQ(a.flags, 0xA2);
  EXPECT_EQ(a.flags2, 0x0C);
  EXPECT_EQ(a.aka_index, 1);
  EXPECT_EQ(a.read_security, 10);
  EXPECT_EQ(a.write_security, 20);
  EXPECT_EQ(a.days, -30);
  EXPECT_EQ(a.messages, 500);
  EXPECT_EQ(a.recv_days, 7);
  // A type may be given as a plain number as well as by name.
  EXPECT_EQ(c.areas[1].type, 12);
  EXPECT_EQ(c.areas[1].storage, 7);
  EXPECT_TRUE(c.areas[1].zero_filled);
}

TEST(FixtureDescription, RefusesWhatItCannotRead) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Several cases sit just past a limit: packer 16 where 15 is the highest, and group 7 after 6.
  // 70000 doesn't fit 16 bits, nor 40000 a signed 16-bit number. Blank lines count towards the
  // line number, and one bad word in a list refuses the whole list.
  const Case cases[] = {
      {"frobnicate 1\n", "line 1: unknown item \"frobnicate\""},
      {"\n\nmax_areas 70000\n", "line 3: max_areas needs one number"},
      {"aka 2:5020\n", "line 1: aka needs one address"},
      {"node 2:5020/1 sysop=\"open\n", "line 1: unclosed quote"},
      {"node 2:5020/1 packer=16\n", "line 1: node: can't use \"packer=16\""},
      {"node 2:5020/1 groups=A7\n", "line 1: node: can't use \"groups=A7\""},
      {"area X flags=tinyseen,bogus\n", "line 1: area: can't use \"flags=tinyseen,bogus\""},
      {"area X days=40000\n", "line 1: area: can't use \"days=40000\""},
      {"group_default type=echomail\n", "line 1: group_default needs group=<letter>"},
      {"group_default group=A nodes=1,x\n", "line 1: group_default: can't use \"nodes=1,x\""},
      {"forward file=X\n", "line 1: forward needs a node position"},
      {"forward 1 name=X\n", "line 1: forward: can't use \"name=X\""},
  };
  for (const Case& c : cases) {
    // A fresh configuration and error text for each case, so that nothing from the case before can
    // satisfy the checks.
    fixture::Config config;
    std::string error;
    EXPECT_FALSE(fixture::parse_description(c.text, config, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(FixtureDescription, SampleBuilds) {
  std::ifstream in(std::string(SOURCE_DIR) + "/tools/sample.fecfg");
  // Stops here if the sample can't be opened; an empty text would only fail later, in less obvious
  // ways.
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  fixture::Config c;
  std::string error;
  ASSERT_TRUE(fixture::parse_description(text.str(), c, error)) << error;
  EXPECT_EQ(c.semaphore_dir, "");
  EXPECT_EQ(c.akas.size(), 2u);
  EXPECT_EQ(c.packers.size(), 2u);
  EXPECT_GE(c.nodes.size(), 3u);
  // Every storage kind and every area type occurs.
  std::set<int> storages, types;
  // Sets drop repeats, so the sample may use a kind as often as it likes, but a missing or an
  // additional one fails.
  for (const fixture::Area& a : c.areas) {
    storages.insert(a.storage);
    types.insert(a.type);
  }
  EXPECT_EQ(storages, (std::set<int>{0, 1, 2, 3, 7}));
  EXPECT_EQ(types, (std::set<int>{0, 1, 2, 3, 4}));
  std::vector<uint8_t> b = fixture::build(c);
  // The length of the blocks is taken from the built header, so the sample's blocks may change
  // without touching this sum; each node and area must still add exactly one record.
  EXPECT_EQ(b.size(), 4644 + u32_at(b, 4640) + c.nodes.size() * c.node_record_size + c.areas.size() * 190);
}

}  // namespace
