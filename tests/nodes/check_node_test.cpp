// check node through the real binary: the whole report, each of its lines over
// the values that matter, and the messages for masks that select nothing.
#include "fecfg/fixture.h"
#include "harness/command_run.h"
#include "harness/report_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using expect::line_of;
using fixture::Address;

// The 64 bytes after the 95-byte fixed part are the node's area bits, so area numbers 0 to 511 can
// be stored. AreasInTableOrder sets a smaller size of its own to reach the edge with fewer areas.
constexpr uint16_t RECORD_SIZE = 95 + 64;  // 512 area bits

// Three addresses and three packers, so index 3 is the first one out of range for both. The packer
// block type follows the tested build; with the other type the packer names would be reported as
// Unknown. Nodes and areas are left to the caller.
fixture::Config base_config() {
  fixture::Config config;
  config.akas = {{7, 4321, 10}, {2, 5020, 99, 3}, {1, 1, 1}};
  config.packers = {"ZIP", "ARJ", "RAR"};
  config.packer_block_type = tested_packer_block_type();
  config.node_record_size = RECORD_SIZE;
  return config;
}

// The number is what a node's area list refers to; it is independent of the area's position in the
// table, and several tests depend on the two being different.
fixture::Area named_area(std::string name, uint16_t number) {
  fixture::Area area;
  area.name = std::move(name);
  area.number = number;
  return area;
}

// Packer byte 0x1E is index 15, which is reported as PKT even without a packer block, so tests of
// other lines do not depend on the packer table.
fixture::Node plain_node(Address address) {
  fixture::Node node;
  node.address = address;
  node.sysop_name = "Sysop";
  node.packer = 0x1E;
  return node;
}

// Each call writes the configuration into a new directory, so nothing carries over from one case
// to the next.
RunResult run_check(const fixture::Config& config, const std::vector<std::string>& masks,
                    const RunOptions& options = {}) {
  return expect::run_report(config, {"check", "node"}, masks, options);
}

// One node per case: reports its line `label`, in the nodes' order.
std::vector<std::string> lines_for(const fixture::Config& config, const std::string& label) {
  // This runs the report once for "all" and checks that it is silent, exits with 0 and has one
  // block per node. A wrong count is a non-fatal failure, so the returned list can be shorter than
  // the table of cases.
  return expect::label_lines(config, {"check", "node"}, label, config.nodes.size());
}

// The entire output is compared, which fixes the order of the labels, their padding and the empty
// line before each block. The two nodes take opposite values where a line has two forms: passive
// or not, point or none, groups listed or not.
TEST(CheckNode, ReportsEveryLineOfEveryNode) {
  fixture::Config config = base_config();
  // Numbers and positions are deliberately out of step. The first node lists 3, 0 and 9, yet its
  // report must give 9, 0, 3, the order of this table; BETA.ECHO, number 5, is not on its list and
  // must not appear.
  config.areas = {named_area("ZETA.ECHO", 9),
                  named_area("ALPHA.ECHO", 0),
                  named_area("BETA.ECHO", 5),
                  named_area("GAMMA.ECHO", 3)};
  fixture::Node first;
  first.address = {2, 5020, 1234, 5};
  first.arc_dest = Address{9, 9, 9, 9};  // never shown: ArcDest is the node's address
  // The index counts from 0, so 1 selects the second address, 2:5020/99.3.
  first.aka_index = 1;
  // Bit 0 alone decides Passive: 0x03 has it set and gives Yes, while the second node's 0xFE has
  // every other bit set and gives No.
  first.flags = 0x03;
  // The low two bits are 2, Crash, and bit 2 adds "/Direct".
  first.arc_attr = 0x06;
  first.packer = 0x05;  // packer 2, and bit 0 which means nothing here
  first.pkt_password = "PKTPW";
  first.password = "SECRET";
  first.security_level = 4321;
  // Group bits run from the highest bit of the first byte, and GrAvail prints the clear ones. The
  // four bits set here are therefore the characters missing from the expected line: A, X, 1 and 6.
  first.groups[0] = 0x80;  // A
  first.groups[2] = 0x01;  // X
  first.groups[3] = 0x21;  // 1 and 6
  first.arc_size = 777;
  first.sysop_name = "Ivan Petrov";
  first.areas = {3, 0, 9};
  fixture::Node second;
  second.address = {7, 4321, 15};
  second.aka_index = 2;
  second.flags = 0xFE;
  second.arc_attr = 0x01;
  second.packer = 0x1E;
  second.password = "PW2";
  second.security_level = 65535;
  // With all 32 bits set no group remains, and the line keeps its label and the space after it.
  second.groups[0] = second.groups[1] = second.groups[2] = second.groups[3] = 0xFF;
  second.arc_size = 1;
  second.sysop_name = "Sysop Two";
  config.nodes = {first, second};

  const RunResult run = run_check(config, {"all"});
  EXPECT_EQ(run.out,
            "\n"
            "Address: 2:5020/1234.5\n"
            "ArcDest: 2:5020/1234.5\n"
            "RealNam: Ivan Petrov\n"
            "Passive: Yes\n"
            "ArcAttr: Crash/Direct\n"
            "Passwrd: SECRET\n"
            "PktPass: PKTPW\n"
            "MyAka:   2:5020/99.3\n"
            "Packer:  RAR\n"
            "SecLevl: 4321\n"
            "ArcSize: 777K\n"
            "GrAvail: BCDEFGHIJKLMNOPQRSTUVWYZ2345\n"
            "Areas:\n"
            "  ZETA.ECHO\n"
            "  ALPHA.ECHO\n"
            "  GAMMA.ECHO\n"
            "\n"
            "Address: 7:4321/15\n"
            "ArcDest: 7:4321/15\n"
            "RealNam: Sysop Two\n"
            "Passive: No\n"
            "ArcAttr: Hold\n"
            "Passwrd: PW2\n"
            "PktPass: \n"
            "MyAka:   1:1/1\n"
            "Packer:  PKT\n"
            "SecLevl: 65535\n"
            "ArcSize: 1K\n"
            "GrAvail: \n"
            "Areas:\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
}

// The point is written only when it is not 0, and the largest 16-bit values must come out as
// unsigned numbers.
TEST(CheckNode, AddressesOfNodesAndPoints) {
  struct Case {
    Address address;
    const char* text;
  };
  const Case cases[] = {
      {{7, 4321, 1}, "7:4321/1"},
      {{7, 4321, 1, 1}, "7:4321/1.1"},
      {{0, 0, 0}, "0:0/0"},
      {{65535, 65535, 65535, 65535}, "65535:65535/65535.65535"},
  };
  fixture::Config config = base_config();
  for (const Case& c : cases) config.nodes.push_back(plain_node(c.address));
  const std::vector<std::string> addresses = lines_for(config, "Address:");
  const std::vector<std::string> arc_dests = lines_for(config, "ArcDest:");
  // The loop stops at the shortest list, because a missing block has only been recorded as a
  // failure by now and indexing by the cases alone could read past the end.
  for (size_t i = 0; i < std::size(cases) && i < addresses.size() && i < arc_dests.size(); ++i) {
    EXPECT_EQ(addresses[i], std::string("Address: ") + cases[i].text);
    EXPECT_EQ(arc_dests[i], std::string("ArcDest: ") + cases[i].text);
  }
}

// Bits 0 and 1 choose None, Hold, Crash or Unknown, and bit 2 appends "/Direct". For example 0xFE
// ends in binary 110, which is Crash with Direct, and 0xF9 ends in 001, which is Hold.
TEST(CheckNode, ArcAttrAndPassiveBits) {
  struct Case {
    uint8_t arc_attr;
    uint8_t flags;
    const char* arc_line;
    const char* passive_line;
  };
  const Case cases[] = {
      {0, 0x00, "ArcAttr: None", "Passive: No"},
      {1, 0x01, "ArcAttr: Hold", "Passive: Yes"},
      {2, 0x02, "ArcAttr: Crash", "Passive: No"},
      {3, 0xFF, "ArcAttr: Unknown", "Passive: Yes"},
      {4, 0xFE, "ArcAttr: None/Direct", "Passive: No"},
      {5, 0x00, "ArcAttr: Hold/Direct", "Passive: No"},
      {6, 0x00, "ArcAttr: Crash/Direct", "Passive: No"},
      {7, 0x00, "ArcAttr: Unknown/Direct", "Passive: No"},
      {0xF9, 0x00, "ArcAttr: Hold", "Passive: No"},  // bits 3 to 7 mean nothing here
      {0xFE, 0x00, "ArcAttr: Crash/Direct", "Passive: No"},
  };
  fixture::Config config = base_config();
  for (const Case& c : cases) {
    // The node number grows with the table, giving each case its own address; line i of the report
    // then belongs to case i.
    fixture::Node node = plain_node({7, 4321, static_cast<uint16_t>(config.nodes.size() + 1)});
    node.arc_attr = c.arc_attr;
    node.flags = c.flags;
    config.nodes.push_back(node);
  }
  const std::vector<std::string> arc = lines_for(config, "ArcAttr:");
  const std::vector<std::string> passive = lines_for(config, "Passive:");
  for (size_t i = 0; i < std::size(cases) && i < arc.size() && i < passive.size(); ++i) {
    // The braces turn the byte into an int, as a uint8_t would be printed as a character.
    EXPECT_EQ(arc[i], cases[i].arc_line) << "arc_attr " << int{cases[i].arc_attr};
    EXPECT_EQ(passive[i], cases[i].passive_line) << "flags " << int{cases[i].flags};
  }
}

// An index is resolved only when it is below both the header's count and the number of entries in
// the block; otherwise the line shows 0:0/0.
TEST(CheckNode, MyAkaInAndOutOfRange) {
  struct Case {
    uint8_t aka_count;  // the header's count; the block always holds three entries
    uint8_t aka_index;
    const char* line;
  };
  const Case cases[] = {
      {3, 0, "MyAka:   7:4321/10"},
      {3, 1, "MyAka:   2:5020/99.3"},
      {3, 2, "MyAka:   1:1/1"},
      {3, 3, "MyAka:   0:0/0"},    // index at aka_count
      {3, 255, "MyAka:   0:0/0"},
      {2, 2, "MyAka:   0:0/0"},    // the entry exists but is not in use
      {5, 2, "MyAka:   1:1/1"},
      {5, 3, "MyAka:   0:0/0"},    // below aka_count, beyond the block's entries
      {5, 4, "MyAka:   0:0/0"},
  };
  // The count belongs to the header and is shared by all nodes of a file, so these cases need a
  // configuration each instead of a node each.
  for (const Case& c : cases) {
    fixture::Config config = base_config();
    config.aka_count = c.aka_count;
    fixture::Node node = plain_node({7, 4321, 1});
    node.aka_index = c.aka_index;
    config.nodes = {node};
    const std::vector<std::string> lines = lines_for(config, "MyAka:");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.line) << "aka_count " << int{c.aka_count} << ", aka_index " << int{c.aka_index};
  }
}

// Bits 1 to 4 give the index in these cases: 0xC4 shifted right by one is 0x62, whose low four
// bits are 2, RAR. Index 15 means PKT and needs no table; another index without an entry is
// Unknown.
TEST(CheckNode, PackerByIndex) {
  struct Case {
    bool packer_block;  // the block holds ZIP, ARJ, RAR
    uint8_t packer;
    const char* line;
  };
  const Case cases[] = {
      {true, 0x00, "Packer:  ZIP"},
      {true, 0x03, "Packer:  ARJ"},     // index 1, bit 0 ignored
      {true, 0xC4, "Packer:  RAR"},     // index 2, bits 6 and 7 ignored
      {true, 0x1E, "Packer:  PKT"},
      {true, 0x1F, "Packer:  PKT"},
      {true, 0x3E, "Packer:  PKT"},
      {true, 0xFF, "Packer:  PKT"},
      {true, 0x06, "Packer:  Unknown"}, // index 3: the block has three entries
      {true, 0x1C, "Packer:  Unknown"}, // index 14
      {false, 0x00, "Packer:  Unknown"},
      {false, 0x1E, "Packer:  PKT"},
  };
  for (const Case& c : cases) {
    fixture::Config config = base_config();
    if (!c.packer_block) config.packers.clear();
    fixture::Node node = plain_node({7, 4321, 1});
    node.packer = c.packer;
    config.nodes = {node};
    const std::vector<std::string> lines = lines_for(config, "Packer:");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.line) << "packer byte " << int{c.packer} << (c.packer_block ? "" : " without packer block");
  }
}

// The in-memory build reads FastEcho's packer block (type 0x100A); the small
// build reads the DOS tools' type 0x000A and passes the other one over.
TEST(CheckNode, PackerBlockTypeOfEachBuild) {
  // Both types are tried against the one binary. Its own type must give ARJ, and the other must be
  // skipped without an error, leaving the index with no name.
  for (const uint16_t type : {fixture::PACKER_BLOCK_TYPE, fixture::DOS_PACKER_BLOCK_TYPE}) {
    fixture::Config config = base_config();
    config.packer_block_type = type;
    fixture::Node node = plain_node({7, 4321, 1});
    node.packer = 0x02;  // index 1
    config.nodes = {node};
    const bool read = type == tested_packer_block_type();
    EXPECT_EQ(lines_for(config, "Packer:"), std::vector<std::string>{read ? "Packer:  ARJ" : "Packer:  Unknown"})
        << "packer block type " << type;
  }
}

TEST(CheckNode, GrAvailListsTheClearGroups) {
  struct Case {
    uint8_t groups[4];
    const char* line;
  };
  const Case cases[] = {
      {{0x00, 0x00, 0x00, 0x00}, "GrAvail: ABCDEFGHIJKLMNOPQRSTUVWXYZ123456"},
      {{0xFF, 0xFF, 0xFF, 0xFF}, "GrAvail: "},
      {{0xC0, 0x00, 0x00, 0x40}, "GrAvail: CDEFGHIJKLMNOPQRSTUVWXY123456"},  // A, B, Z stored
      {{0x01, 0x80, 0x00, 0x00}, "GrAvail: ABCDEFGJKLMNOPQRSTUVWXYZ123456"}, // H, I
      {{0xFF, 0xFF, 0xFF, 0xC0}, "GrAvail: 123456"},
      {{0x00, 0x00, 0x00, 0x3F}, "GrAvail: ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
  };
  fixture::Config config = base_config();
  for (const Case& c : cases) {
    fixture::Node node = plain_node({7, 4321, static_cast<uint16_t>(config.nodes.size() + 1)});
    for (int i = 0; i < 4; ++i) node.groups[i] = c.groups[i];
    config.nodes.push_back(node);
  }
  const std::vector<std::string> lines = lines_for(config, "GrAvail:");
  for (size_t i = 0; i < std::size(cases) && i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].line);
}

// The areas of a node in table order, whatever the order of their numbers, for
// a node on a few areas and for one on nearly all; two areas with one number are
// both listed; a number beyond the node's area bits is never listed.
TEST(CheckNode, AreasInTableOrder) {
  fixture::Config config = base_config();
  config.node_record_size = 95 + 16;  // area numbers 0 to 127
  for (int position = 0; position < 100; ++position) {
    fixture::Area area;
    // Adding 100 and dropping the first character pads to two digits: position 7 gives "107" and
    // then "P07".
    area.name = "P" + std::to_string(100 + position).substr(1);
    // The numbers run against the positions, P00 having 99 and P99 having 0, so a report sorted by
    // number would come out reversed.
    area.number = static_cast<uint16_t>(99 - position);
    config.areas.push_back(area);
  }
  // P49 already has number 50, so one area bit must bring up two names, each at its own place in
  // the table.
  config.areas.push_back(named_area("DUP50", 50));
  // 127 is the last number that 16 bytes of bits can hold, and 128 is the first beyond them.
  config.areas.push_back(named_area("EDGE127", 127));
  config.areas.push_back(named_area("BEYOND128", 128));
  config.areas.push_back(named_area("BEYOND65535", 65535));

  fixture::Node few = plain_node({7, 4321, 1});
  // By number these are P00, P49 with DUP50, and P99; the list's own order must not show in the
  // report.
  few.areas = {99, 0, 50};
  fixture::Node every = plain_node({7, 4321, 2});
  // All 128 bits are set, including 100 to 126, which no area uses and which must produce no line.
  for (uint16_t n = 0; n < 128; ++n) every.areas.push_back(n);
  fixture::Node none = plain_node({7, 4321, 3});
  config.nodes = {few, every, none};

  std::vector<std::string> every_areas;
  for (int position = 0; position < 100; ++position) every_areas.push_back("  P" + std::to_string(100 + position).substr(1));
  every_areas.push_back("  DUP50");
  every_areas.push_back("  EDGE127");
  const std::vector<std::vector<std::string>> expected = {
      {"  P00", "  P49", "  P99", "  DUP50"}, every_areas, {}};

  const RunResult run = run_check(config, {"all"});
  EXPECT_EQ(run.err, "");
  const auto blocks = expect::report_blocks(run.out);
  ASSERT_EQ(blocks.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const auto& block = blocks[i];
    size_t at = 0;
    while (at < block.size() && block[at] != "Areas:") ++at;
    // Without the label, the iterator built below would lie beyond the end of the block, so the
    // test has to stop here.
    ASSERT_LT(at, block.size()) << "node " << i;
    EXPECT_EQ(std::vector<std::string>(block.begin() + static_cast<std::ptrdiff_t>(at) + 1, block.end()), expected[i])
        << "node " << i;
  }
}

// Texts that fill their field without a NUL are shown up to the field's end.
TEST(CheckNode, TextsWithoutNul) {
  // The texts are as long as their fields: 52, 36, 9 and 9 characters. A reader looking for a NUL
  // would run on into the bytes that follow.
  fixture::Config config = base_config();
  const std::string name52(52, 'N');
  config.areas = {named_area(name52, 1)};
  fixture::Node node = plain_node({7, 4321, 1});
  node.sysop_name = std::string(36, 'S');
  node.password = std::string(9, 'P');
  node.pkt_password = std::string(9, 'K');
  node.areas = {1};
  config.nodes = {node};
  const RunResult run = run_check(config, {"all"});
  const auto blocks = expect::report_blocks(run.out);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(line_of(blocks[0], "RealNam:"), "RealNam: " + std::string(36, 'S'));
  EXPECT_EQ(line_of(blocks[0], "Passwrd:"), "Passwrd: " + std::string(9, 'P'));
  EXPECT_EQ(line_of(blocks[0], "PktPass:"), "PktPass: " + std::string(9, 'K'));
  EXPECT_EQ(blocks[0].back(), "  " + name52);
}

// Two small nodes whose reports the message tests below expect.
fixture::Config message_config() {
  // The only record for node 2 is its point 3, which lets a mask without a point miss it. The
  // group bits keep GrAvail short: 0x0F in the last byte leaves Y, Z, 1 and 2 clear.
  fixture::Config config = base_config();
  fixture::Node one = plain_node({7, 4321, 1});
  one.sysop_name = "One";
  one.packer = 0x02;
  one.groups[0] = one.groups[1] = one.groups[2] = 0xFF;
  one.groups[3] = 0x0F;
  fixture::Node point = plain_node({7, 4321, 2, 3});
  point.sysop_name = "Point";
  point.groups[0] = point.groups[1] = point.groups[2] = point.groups[3] = 0xFF;
  config.nodes = {one, point};
  return config;
}

// The text starts with the block's empty line, so expected outputs can be made by joining these
// constants.
const std::string ONE =
    "\nAddress: 7:4321/1\nArcDest: 7:4321/1\nRealNam: One\nPassive: No\nArcAttr: None\nPasswrd: \n"
    "PktPass: \nMyAka:   7:4321/10\nPacker:  ARJ\nSecLevl: 0\nArcSize: 0K\nGrAvail: YZ12\nAreas:\n";
const std::string POINT =
    "\nAddress: 7:4321/2.3\nArcDest: 7:4321/2.3\nRealNam: Point\nPassive: No\nArcAttr: None\nPasswrd: \n"
    "PktPass: \nMyAka:   7:4321/10\nPacker:  PKT\nSecLevl: 0\nArcSize: 0K\nGrAvail: \nAreas:\n";

// Masks are handled one by one in the order given, so a repeated mask repeats its block. A valid
// mask without a match is reported on standard output, an invalid one on standard error, and
// neither changes the exit code or stops the masks after it.
TEST(CheckNode, MasksAndMessages) {
  struct Case {
    std::vector<std::string> masks;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{"all"}, ONE + POINT, ""},
      {{"ALL"}, ONE + POINT, ""},
      {{"All"}, ONE + POINT, ""},
      {{"*"}, ONE + POINT, ""},
      {{"7:4321/*"}, ONE + POINT, ""},
      {{"1"}, ONE, ""},
      {{"2"}, "No such user 2\n", ""},  // point 0 only: the point 2.3 does not match
      {{"2.*"}, POINT, ""},
      {{"7:4321/2.3"}, POINT, ""},
      {{"1", "1"}, ONE + ONE, ""},
      {{"7:4321/9"}, "No such user 7:4321/9\n", ""},
      {{"8:*"}, "No such user 8:*\n", ""},
      {{"432*"}, "", "432* is not valid FTN-address mask!\n"},
      {{"abc", "2.3"}, POINT, "abc is not valid FTN-address mask!\n"},
      {{"", "1"}, ONE, " is not valid FTN-address mask!\n"},
  };
  for (const Case& c : cases) {
    const RunResult run = run_check(message_config(), c.masks);
    std::string label;
    // The brackets keep an empty mask visible in a failure message.
    for (const std::string& m : c.masks) label += "[" + m + "]";
    EXPECT_EQ(run.out, c.out) << label;
    EXPECT_EQ(run.err, c.err) << label;
    EXPECT_EQ(run.exit_code, 0) << label;
  }
}

// The word "all" is named as "*" in the message, while other masks appear as typed.
TEST(CheckNode, EmptyNodeTable) {
  const RunResult run = run_check(base_config(), {"all", "7:4321/1"});
  EXPECT_EQ(run.out, "No such user *\nNo such user 7:4321/1\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
}

TEST(CheckNode, MasksFromLists) {
  CommandDir dir;
  dir.write_config(fixture::build(message_config()));
  // The list covers an empty line, which is skipped although an empty argument is refused, a line
  // ending in CR LF, and a last line without a newline.
  dir.write_text("masks.txt", "7:4321/9\n\nall\r\n2.3");
  RunOptions options;
  options.stdin_text = "1\n432*\n";
  // Lists are expanded where they stand. The file gives the message for node 9, both nodes and the
  // point; standard input gives node 1 and a refused mask; the last argument gives the point
  // again.
  const RunResult run = dir.run({"check", "node", "@masks.txt", "@-", "@missing", "2.*"}, options);
  EXPECT_EQ(run.out, "No such user 7:4321/9\n" + ONE + POINT + POINT + ONE + POINT);
  EXPECT_EQ(run.err,
            "432* is not valid FTN-address mask!\n"
            "Can't open missing: No such file or directory!\n");
  // The report went on with the other masks, but it is not the one asked for.
  EXPECT_EQ(run.exit_code, 1);
}

// No configuration is written, so the program must name the path it tried, add the hint on how to
// name another, and print nothing on standard output.
TEST(CheckNode, MissingConfiguration) {
  CommandDir dir;
  const RunResult run = dir.run({"check", "node", "all"});
  const std::string path = dir.file_path("fastecho.cfg");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Can't open " + path + ": No such file or directory!\n"
                     "tarvik: no configuration beside the program; name it with -c PATH or TARVIK_CONFIG\n");
  EXPECT_EQ(run.exit_code, 1);
}

}  // namespace
