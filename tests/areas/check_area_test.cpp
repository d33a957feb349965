// check area through the real binary: the whole report, each coded field over
// its values, the subscriber lists (for a few areas and for many at once) and
// the messages for masks that select nothing.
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

// Builds small configurations, runs `check area` on them and compares the printed text with
// literals or with a model made from the same data. base_config and plain_area supply neutral
// defaults, so a test sets just the fields it is about. run_check gives the whole output, while
// lines_for picks one labelled line per area for the table-driven tests. Subscriptions link nodes
// to areas by area number, not by position in the table, and the lists follow the order of
// config.nodes.
fixture::Config base_config() {
  fixture::Config config;
  // An area's aka_index is a position in this list, so the order matters: 0 prints 7:4321/10, 1
  // prints 2:5020/99.3 and 2 prints 1:1/1. A point of 0 is left out of the text.
  config.akas = {{7, 4321, 10}, {2, 5020, 99, 3}, {1, 1, 1}};
  // The bytes past the first 95 hold one bit per area number, so 64 of them cover numbers 0 to
  // 511. Tests that probe the end of that range shorten the record.
  config.node_record_size = 95 + 64;  // 512 area bits
  return config;
}

fixture::Area plain_area(std::string name, uint16_t number) {
  fixture::Area area;
  area.name = std::move(name);
  area.number = number;
  // Storage 7 prints as Passthru, with neither board nor path, so an area needs no further fields
  // for a complete report.
  area.storage = 7;
  return area;
}

RunResult run_check(const fixture::Config& config, const std::vector<std::string>& masks,
                    const RunOptions& options = {}) {
  return expect::run_report(config, {"check", "area"}, masks, options);
}

// The line `label` of every area's report, in table order.
std::vector<std::string> lines_for(const fixture::Config& config, const std::string& label) {
  // Entry i belongs to config.areas[i], which lets a test compare it with row i of its own case
  // table.
  return expect::label_lines(config, {"check", "area"}, label, config.areas.size());
}

// The model of a subscriber list: "Subscribers:", then six addresses to a line.
std::string subscriber_text(const std::vector<std::string>& addresses) {
  std::string text = "Subscribers:";
  // The line break comes before an address, not after it: entries 0, 6 and 12 open a new line, so
  // 13 addresses fill lines of 6, 6 and 1. An empty list leaves the heading alone on its line,
  // with no blank line after it.
  for (size_t k = 0; k < addresses.size(); ++k) text += (k % 6 == 0 ? "\n  " : " ") + addresses[k];
  return text + "\n";
}

TEST(CheckArea, ReportsEveryLineOfEveryArea) {
  fixture::Config config = base_config();
  fixture::Area msg;
  msg.name = "FIDO.TEST";
  msg.description = "Test area of the net";
  msg.board = 77;  // not shown for MSG
  msg.number = 4;
  msg.read_security = 10;
  msg.write_security = 20;
  msg.aka_index = 1;
  msg.group = 26;
  msg.type = 1;
  msg.storage = 1;
  msg.flags = 0xD5;   // AutoAdd, CPD, KeepSeen, and two bits that mean nothing here
  // Manual is the reverse of bit 0x08: it is clear in 0xF4, giving Yes, and set in the 0xFB of the
  // next area, giving No.
  msg.flags2 = 0xF4;  // HideArea, remote clear
  msg.days = 30;
  msg.messages = -5;
  msg.recv_days = 14;
  msg.path = "C:\\MSG\\TEST";
  fixture::Area squish;
  squish.name = "LOCAL.SQ";
  squish.description = "Squish";
  squish.number = 7;
  // The security levels print unsigned, so 65535 must not come out as -1. The day and message
  // counts are signed, which the negative values in these areas check.
  squish.read_security = 65535;
  squish.write_security = 1;
  squish.aka_index = 3;  // not below aka_count
  squish.group = 0;
  squish.type = 2;
  squish.storage = 2;
  // 0x2A is the exact complement of 0xD5 above, so each Yes/No line taken from this byte shows
  // both answers across the two areas.
  squish.flags = 0x2A;   // TinySeen, Passive, Mandatory
  squish.flags2 = 0xFB;  // the remote bit, HideArea clear
  squish.days = -32768;
  squish.messages = 32767;
  squish.recv_days = -1;
  squish.path = "D:\\SQ\\LOCAL";
  fixture::Area hmb;
  hmb.name = "HMB.BOARD";
  hmb.board = 200;
  hmb.number = 2;
  hmb.group = 31;
  hmb.type = 4;
  // Storage 0 reports the board number in place of a path, so the path text set below must not
  // appear in the output.
  hmb.storage = 0;
  hmb.path = "not shown";
  config.areas = {msg, squish, hmb};
  fixture::Node a;
  a.address = {2, 5020, 1, 5};
  // These are area numbers: 4 is FIDO.TEST and 7 is LOCAL.SQ. Number 2 is given to no node, so
  // HMB.BOARD ends with an empty subscriber list.
  a.areas = {4, 7};
  fixture::Node b;
  b.address = {7, 4321, 300};
  b.areas = {4};
  config.nodes = {a, b};

  const RunResult run = run_check(config, {"ALL"});
  // Comparing the whole text also fixes the order of the lines, the blank line that opens each
  // report and the trailing blank after an empty description.
  EXPECT_EQ(run.out,
            "\n"
            "AreaName: FIDO.TEST\n"
            "Descript: Test area of the net\n"
            "AreaType: netmail\n"
            "Storage:  MSG, C:\\MSG\\TEST\n"
            "Group:    1\n"
            "Passive:  No\n"
            "AKA:      2:5020/99.3\n"
            "RdSecure: 10\n"
            "WrSecure: 20\n"
            "Days:     30\n"
            "RecvDays: 14\n"
            "Messages: -5\n"
            "AutoAdd:  Yes\n"
            "TinySeen: No\n"
            "CPD:      Yes\n"
            "KeepSeen: Yes\n"
            "Mandator: No\n"
            "HideArea: Yes\n"
            "Manual:   Yes\n"
            "Subscribers:\n"
            "  2:5020/1.5 7:4321/300\n"
            "\n"
            "AreaName: LOCAL.SQ\n"
            "Descript: Squish\n"
            "AreaType: local\n"
            "Storage:  Squish, D:\\SQ\\LOCAL\n"
            "Group:    A\n"
            "Passive:  Yes\n"
            "AKA:      0:0/0\n"
            "RdSecure: 65535\n"
            "WrSecure: 1\n"
            "Days:     -32768\n"
            "RecvDays: -1\n"
            "Messages: 32767\n"
            "AutoAdd:  No\n"
            "TinySeen: Yes\n"
            "CPD:      No\n"
            "KeepSeen: No\n"
            "Mandator: Yes\n"
            "HideArea: No\n"
            "Manual:   No\n"
            "Subscribers:\n"
            "  2:5020/1.5\n"
            "\n"
            "AreaName: HMB.BOARD\n"
            "Descript: \n"
            "AreaType: dupes\n"
            "Storage:  HMB, board 200\n"
            "Group:    6\n"
            "Passive:  No\n"
            "AKA:      7:4321/10\n"
            "RdSecure: 0\n"
            "WrSecure: 0\n"
            "Days:     0\n"
            "RecvDays: 0\n"
            "Messages: 0\n"
            "AutoAdd:  No\n"
            "TinySeen: No\n"
            "CPD:      No\n"
            "KeepSeen: No\n"
            "Mandator: No\n"
            "HideArea: No\n"
            "Manual:   Yes\n"
            "Subscribers:\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
}

TEST(CheckArea, TypeAndStorageWords) {
  struct Case {
    uint8_t type;
    uint8_t storage;
    const char* type_line;
    const char* storage_line;
  };
  // Types have names from 0 to 4; storages have them from 0 to 3 and again at 7. The rows with 8
  // and 15 show that the upper bits count: cut to three bits, storage 8 would read as HMB and 15
  // as Passthru.
  const Case cases[] = {
      {0, 0, "AreaType: echomail", "Storage:  HMB, board 12"},
      {1, 1, "AreaType: netmail", "Storage:  MSG, X:\\BASE"},
      {2, 2, "AreaType: local", "Storage:  Squish, X:\\BASE"},
      {3, 3, "AreaType: badmail", "Storage:  JAM, X:\\BASE"},
      {4, 7, "AreaType: dupes", "Storage:  Passthru"},
      {5, 4, "AreaType: unknown", "Storage:  Unknown"},
      {6, 5, "AreaType: unknown", "Storage:  Unknown"},
      {7, 6, "AreaType: unknown", "Storage:  Unknown"},
      {8, 8, "AreaType: unknown", "Storage:  Unknown"},
      {15, 15, "AreaType: unknown", "Storage:  Unknown"},
  };
  fixture::Config config = base_config();
  for (const Case& c : cases) {
    // The current size gives each area its own name (A0, A1, ...). They can share number 1 because
    // this configuration has no nodes to subscribe.
    fixture::Area area = plain_area("A" + std::to_string(config.areas.size()), 1);
    area.type = c.type;
    area.storage = c.storage;
    // Board and path are both filled in for each row, so the line shows which of them the storage
    // kind picks.
    area.board = 12;
    area.path = "X:\\BASE";
    config.areas.push_back(area);
  }
  const std::vector<std::string> types = lines_for(config, "AreaType:");
  const std::vector<std::string> storages = lines_for(config, "Storage:");
  for (size_t i = 0; i < std::size(cases) && i < types.size() && i < storages.size(); ++i) {
    // The cast to int matters for the message: a uint8_t would be streamed as a character.
    EXPECT_EQ(types[i], cases[i].type_line) << "type " << int{cases[i].type};
    EXPECT_EQ(storages[i], cases[i].storage_line) << "storage " << int{cases[i].storage};
  }
}

TEST(CheckArea, GroupFlagsAndAka) {
  struct Case {
    uint8_t group;
    uint8_t flags2;
    uint8_t aka_index;
    const char* group_line;
    const char* manual_line;
    const char* aka_line;
  };
  // Group 25 is the last letter and 26 the first digit. The flags2 values isolate bit 0x08: 0xF7
  // has all the others set and still gives Yes, while 0x08 alone gives No.
  const Case cases[] = {
      {0, 0x00, 0, "Group:    A", "Manual:   Yes", "AKA:      7:4321/10"},
      {25, 0x08, 1, "Group:    Z", "Manual:   No", "AKA:      2:5020/99.3"},
      {26, 0xF7, 2, "Group:    1", "Manual:   Yes", "AKA:      1:1/1"},
      {27, 0xFF, 3, "Group:    2", "Manual:   No", "AKA:      0:0/0"},   // below aka_count, no entry
      {28, 0x00, 4, "Group:    3", "Manual:   Yes", "AKA:      0:0/0"},   // at aka_count
      {29, 0x00, 200, "Group:    4", "Manual:   Yes", "AKA:      0:0/0"},
      {30, 0x00, 0, "Group:    5", "Manual:   Yes", "AKA:      7:4321/10"},
      {31, 0x00, 0, "Group:    6", "Manual:   Yes", "AKA:      7:4321/10"},
  };
  fixture::Config config = base_config();
  // Separates two limits. Index 3 passes the count but finds no entry, and index 4 fails the count
  // itself; both must fall back to 0:0/0.
  config.aka_count = 4;  // one more than the AKA block holds
  for (const Case& c : cases) {
    fixture::Area area = plain_area("A" + std::to_string(config.areas.size()), 1);
    area.group = c.group;
    area.flags2 = c.flags2;
    area.aka_index = c.aka_index;
    config.areas.push_back(area);
  }
  const std::vector<std::string> groups = lines_for(config, "Group:");
  const std::vector<std::string> manual = lines_for(config, "Manual:");
  const std::vector<std::string> akas = lines_for(config, "AKA:");
  // The size checks keep the indexing in bounds should a label yield fewer lines than there are
  // rows.
  for (size_t i = 0; i < std::size(cases) && i < groups.size() && i < manual.size() && i < akas.size(); ++i) {
    EXPECT_EQ(groups[i], cases[i].group_line);
    EXPECT_EQ(manual[i], cases[i].manual_line) << "flags2 " << int{cases[i].flags2};
    EXPECT_EQ(akas[i], cases[i].aka_line) << "aka_index " << int{cases[i].aka_index};
  }
}

TEST(CheckArea, TextsWithoutNul) {
  fixture::Config config = base_config();
  // The three texts are as long as their fields (52, 52 and 56 bytes), which leaves no room for a
  // terminating NUL. A reader that looked only for the NUL would run on into the bytes that
  // follow.
  fixture::Area area = plain_area(std::string(52, 'N'), 1);
  area.description = std::string(52, 'D');
  area.storage = 3;
  area.path = std::string(56, 'P');
  config.areas = {area};
  const auto blocks = expect::report_blocks(run_check(config, {"*"}).out);
  // The lines below index blocks[0], so a missing report has to end the test here.
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(line_of(blocks[0], "AreaName:"), "AreaName: " + std::string(52, 'N'));
  EXPECT_EQ(line_of(blocks[0], "Descript:"), "Descript: " + std::string(52, 'D'));
  EXPECT_EQ(line_of(blocks[0], "Storage:"), "Storage:  JAM, " + std::string(56, 'P'));
}

// Subscriber lists of 0, 1, 6, 7 and 13 nodes, two areas sharing a number, and
// numbers at and beyond the end of the nodes' area bits. "*" reports them all at
// once (gathered in one pass over the nodes); naming the areas one by one walks
// the nodes per area. Both give the same lists, in node-table order.
TEST(CheckArea, SubscriberLists) {
  fixture::Config config = base_config();
  config.node_record_size = 95 + 2;  // area numbers 0 to 15
  struct Listed {
    const char* name;
    uint16_t number;
    size_t subscribers;  // the first this many nodes (of 13) carry the number
  };
  // The counts sit around the six-per-line break: 6 fills one line exactly, 7 starts a second and
  // 12 fills two. Number 15 is the last bit of the two bytes, 16 the first one past them.
  const Listed listed[] = {
      {"NONE", 0, 0},   {"ONE", 1, 1},     {"SIX", 2, 6},       {"SEVEN", 3, 7},     {"THIRTEEN", 4, 13},
      {"SAME4", 4, 13}, {"LAST", 15, 13},  {"BEYOND", 16, 0},   {"FAR", 65535, 0},   {"TWELVE", 5, 12},
  };
  for (const Listed& l : listed) config.areas.push_back(plain_area(l.name, l.number));
  std::vector<std::string> addresses;
  // The first nodes come out as 2:5020/0, 2:5019/7.1 and 2:5018/1.2. The net falls as i grows, so
  // a report that sorted its subscribers would reverse the list and fail.
  for (uint16_t i = 0; i < 13; ++i) {
    fixture::Node node;
    // Points and nodes mixed, in an order that sorts differently from the table.
    node.address = Address{2, static_cast<uint16_t>(5020 - i), static_cast<uint16_t>(i * 7 % 13), static_cast<uint16_t>(i % 3)};
    // Nodes receive number 4 twice, once for THIRTEEN and once for SAME4. It is one bit in the
    // record, so each of the two areas still lists a node once.
    for (const Listed& l : listed)
      if (i < l.subscribers) node.areas.push_back(l.number);
    config.nodes.push_back(node);
    const Address& a = node.address;
    addresses.push_back(std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) +
                        (a.point ? "." + std::to_string(a.point) : ""));
  }
  std::vector<std::string> expected;
  std::vector<std::string> names;
  for (const Listed& l : listed) {
    // Subscribers are the first nodes of the table, so each list is a prefix of `addresses`. The
    // counts in `listed` must not exceed 13, or the end iterator would pass the end of the vector.
    expected.push_back(subscriber_text(std::vector<std::string>(addresses.begin(), addresses.begin() + static_cast<std::ptrdiff_t>(l.subscribers))));
    names.push_back(l.name);
  }

  // Every Subscribers part: from "Subscribers:" up to the next report.
  auto subscriber_parts = [](const std::string& out) {
    std::vector<std::string> parts;
    size_t at = 0;
    while ((at = out.find("Subscribers:", at)) != std::string::npos) {
      size_t end = out.find("\n\nAreaName:", at);
      // The first of the two newlines closes the subscriber list and the second opens the next
      // report. Adding 1 keeps just the first, so a part equals what subscriber_text builds; the
      // last part runs to the end of the output.
      end = end == std::string::npos ? out.size() : end + 1;
      parts.push_back(out.substr(at, end - at));
      at = end;
    }
    return parts;
  };
  const RunResult all = run_check(config, {"*"});
  const RunResult one_by_one = run_check(config, names);
  EXPECT_EQ(subscriber_parts(all.out), expected);
  EXPECT_EQ(subscriber_parts(one_by_one.out), expected);
  EXPECT_EQ(all.out, one_by_one.out);
  EXPECT_EQ(all.err, "");
  EXPECT_EQ(one_by_one.err, "");
}

// Many areas over many nodes: more subscriptions than one gathering pass holds,
// so the lists are gathered in several batches; still every list in node order.
TEST(CheckArea, ManySubscribersOverSeveralPasses) {
  fixture::Config config = base_config();
  config.node_record_size = 95 + 8;  // area numbers 0 to 63
  config.max_node_count = 4000;
  // Each area below is carried by two nodes out of three, so 40 areas with 2000 subscribers each
  // make 80000 subscriptions.
  const uint16_t areas = 40, nodes = 3000;
  // 17 and 64 share no factor, so the 40 numbers (0, 17, 34, 51, 4, ...) are all different. Two
  // areas with one number would merge their subscribers and no longer match the separate lists
  // kept here.
  for (uint16_t k = 0; k < areas; ++k) {
    // Numbers in an order unlike the table's.
    const uint16_t number = static_cast<uint16_t>((k * 17) % 64);
    config.areas.push_back(plain_area("AREA" + std::to_string(k), number));
  }
  // Indexed by position in the area table, the order of the reports, while the nodes refer to the
  // areas by number.
  std::vector<std::vector<std::string>> lists(areas);
  for (uint16_t i = 0; i < nodes; ++i) {
    fixture::Node node;
    // Splitting i by hundreds gives each node its own address, from 1:0/0 to 1:29/99. The point is
    // 0, so the model text needs no point part.
    node.address = Address{1, static_cast<uint16_t>(i / 100), static_cast<uint16_t>(i % 100), 0};
    const std::string text = "1:" + std::to_string(i / 100) + "/" + std::to_string(i % 100);
    for (uint16_t k = 0; k < areas; ++k)
      if ((i + k) % 3 != 0) {
        node.areas.push_back(config.areas[k].number);
        lists[k].push_back(text);
      }
    config.nodes.push_back(node);
  }
  std::string expected;
  for (uint16_t k = 0; k < areas; ++k) {
    expected += "\nAreaName: AREA" + std::to_string(k) +
                "\nDescript: \nAreaType: echomail\nStorage:  Passthru\nGroup:    A\nPassive:  No\n"
                "AKA:      7:4321/10\nRdSecure: 0\nWrSecure: 0\nDays:     0\nRecvDays: 0\nMessages: 0\n"
                "AutoAdd:  No\nTinySeen: No\nCPD:      No\nKeepSeen: No\nMandator: No\nHideArea: No\n"
                "Manual:   Yes\n" +
                subscriber_text(lists[k]);
  }
  const RunResult run = run_check(config, {"all"});
  // Compared as a bool because EXPECT_EQ would print both texts on a failure, each holding 80000
  // addresses.
  EXPECT_TRUE(run.out == expected) << "output differs from the model (" << run.out.size() << " bytes, expected "
                                   << expected.size() << ")";
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
}

TEST(CheckArea, MasksAndMessages) {
  fixture::Config config = base_config();
  config.areas = {plain_area("FIDO.ONE", 1), plain_area("fido.two", 2), plain_area("LOCAL", 3)};
  struct Case {
    std::vector<std::string> masks;
    std::vector<std::string> names;  // the reports, in order
    std::string no_such;             // the "No such group" lines
  };
  // Masks are handled one after another, so an area matched by two of them is reported twice. Case
  // is ignored, and a mask without wildcards must match the full name: FIDO does not select
  // FIDO.ONE.
  const Case cases[] = {
      {{"all"}, {"FIDO.ONE", "fido.two", "LOCAL"}, ""},
      {{"aLL"}, {"FIDO.ONE", "fido.two", "LOCAL"}, ""},
      {{"*"}, {"FIDO.ONE", "fido.two", "LOCAL"}, ""},
      {{"FIDO.*"}, {"FIDO.ONE", "fido.two"}, ""},
      {{"Fido.T?o", "local"}, {"fido.two", "LOCAL"}, ""},
      {{"LOCAL", "L*"}, {"LOCAL", "LOCAL"}, ""},
      {{"NOPE"}, {}, "No such group NOPE\n"},
      {{"FIDO", "*.ONE"}, {"FIDO.ONE"}, "No such group FIDO\n"},
  };
  for (const Case& c : cases) {
    const RunResult run = run_check(config, c.masks);
    std::string label;
    for (const std::string& m : c.masks) label += "[" + m + "]";
    std::vector<std::string> names;
    // 10 is the length of "AreaName: ", so what remains is the bare name.
    for (const auto& block : expect::report_blocks(run.out)) names.push_back(line_of(block, "AreaName: ").substr(10));
    EXPECT_EQ(names, c.names) << label;
    if (c.names.empty()) {
      EXPECT_EQ(run.out, c.no_such) << label;
    }
    if (!c.no_such.empty()) {
      // Looks only at the start of the output, so a row that expects both a message and reports
      // has to put the mask without a match first.
      EXPECT_EQ(run.out.substr(0, c.no_such.size()), c.no_such) << label;
    }
    EXPECT_EQ(run.err, "") << label;
    // A mask that selects nothing is not an error here: its message goes to stdout and the exit
    // code stays 0.
    EXPECT_EQ(run.exit_code, 0) << label;
  }
}

TEST(CheckArea, EmptyAreaTable) {
  const RunResult run = run_check(base_config(), {"all", "X"});
  // "all" is turned into "*" before the search, and the message shows the mask in that form.
  EXPECT_EQ(run.out, "No such group *\nNo such group X\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
}

TEST(CheckArea, MasksFromLists) {
  fixture::Config config = base_config();
  config.areas = {plain_area("ONE", 1), plain_area("TWO", 2)};
  CommandDir dir;
  dir.write_config(fixture::build(config));
  // Covers an empty line, which is no mask, and a CRLF ending, whose CR must not become part of
  // the mask.
  dir.write_text("list", "T*\n\nnope\r\n");
  RunOptions options;
  // The last line has no newline and must still count as a mask.
  options.stdin_text = "all\nONE";
  // @list gives TWO and a miss for nope; the first @- gives ONE and TWO for "all", then ONE. The
  // second @- finds the input used up and adds nothing, @gone can't be opened, and "one" gives the
  // last ONE.
  const RunResult run = dir.run({"check", "area", "@list", "@-", "@-", "@gone", "one"}, options);
  std::vector<std::string> names;
  for (const auto& block : expect::report_blocks(run.out)) names.push_back(line_of(block, "AreaName: "));
  EXPECT_EQ(names, (std::vector<std::string>{"AreaName: TWO", "AreaName: ONE", "AreaName: TWO", "AreaName: ONE",
                                              "AreaName: ONE"}));
  // Fixes the place of the message: it comes between the reports, in mask order, and ends right
  // after "nope" with no CR.
  EXPECT_NE(run.out.find("Subscribers:\nNo such group nope\n\nAreaName: ONE"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "Can't open gone: No such file or directory!\n");
  // The list that can't be opened doesn't stop the run, since the mask after it is still reported,
  // but it turns the exit code to 1.
  EXPECT_EQ(run.exit_code, 1);
}

TEST(CheckArea, MissingConfiguration) {
  CommandDir dir;
  const RunResult run = dir.run({"check", "area", "*"});
  // No configuration was written to this directory, so the run fails on this path before printing
  // a report.
  const std::string path = dir.file_path("fastecho.cfg");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Can't open " + path + ": No such file or directory!\n"
                     "tarvik: no configuration beside the program; name it with -c PATH or TARVIK_CONFIG\n");
  EXPECT_EQ(run.exit_code, 1);
}

}  // namespace
