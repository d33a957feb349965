// --json through the real binary: each report's document parsed back and read
// field by field, texts in UTF-8, messages on standard error, exit codes as
// the text reports give them.
#include "areas/area_fixture.h"
#include "fecfg/fixture.h"
#include "harness/command_run.h"
#include "harness/edit_checks.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using edittest::addr;
using nlohmann::json;

// A configuration with something of every kind: two AKAs, two packers, nodes
// with and without subscriptions, areas of each storage, texts above ASCII.
fixture::Config report_config() {
  // Later tests index into this fixture by position and compare whole documents with it, so a
  // changed value here has to be followed through their expected texts.
  fixture::Config config;
  // An aka_index counts from 0 in this list: 1 gives 2:5020/16, and an index left unset is
  // expected to come out as 2:5020/15.
  config.akas = {addr(2, 5020, 15), addr(2, 5020, 16)};
  config.packers = {"ZIP", "ARJ"};
  config.packer_block_type = tested_packer_block_type();

  fixture::Node first;
  first.address = addr(2, 5020, 15, 1);
  first.aka_index = 1;
  first.flags = 0x01;     // passive
  first.arc_attr = 0x06;  // crash, direct
  // The packer's index sits one bit up in the byte: 1 << 1 stores 2 and selects the second packer,
  // ARJ. The other node's 15 << 1 stores 30 and is reported as "PKT".
  first.packer = 1 << 1;  // ARJ
  first.password = "SECRET";
  first.pkt_password = "PKT";
  // Wider than a byte on purpose of the check below: cut to eight bits, 300 would be reported as
  // 44.
  first.security_level = 300;
  first.arc_size = 512;
  first.groups[0] = 0xFF;  // A to H taken away
  first.groups[1] = 0xFF;  // I to P
  first.groups[2] = 0xFF;  // Q to X
  first.groups[3] = 0xF3;  // Y Z 1 2 5 6: 3 and 4 are left
  first.sysop_name = "\x80" "lise";  // CP437 "Ç", CP866 "А"
  // These are area numbers, not positions: 3 is LOCAL.HMB, which stands second in the table, and 0
  // is R50.SYSOP, which stands first. They are given in reverse so that a report in table order
  // can be told from one in this order.
  first.areas = {3, 0};
  fixture::Node second;
  second.address = addr(2, 5020, 99);
  second.packer = 15 << 1;  // plain packets
  second.sysop_name = "Bob";
  config.nodes = {first, second};

  // The arguments after the name are the area's number, its storage and its board; storage 3 is
  // reported as JAM, 0 as HMB and 7 as Passthru.
  fixture::Area jam = areatest::make_area("R50.SYSOP", 0, 3, 16384);
  jam.path = "C:\\JAM\\R50";
  jam.description = "Sysops \x80";
  // Groups count from 0 at A, so 2 is reported as "C".
  jam.group = 2;
  jam.aka_index = 1;
  jam.read_security = 10;
  jam.write_security = 20;
  jam.days = -1;
  jam.recv_days = 5;
  jam.messages = 300;
  jam.flags = 0x01 | 0x02 | 0x10;  // auto-add, tiny seen-bys, keep seen-bys
  // The report turns this bit round: with 0x08 set "manual" is false, and LOCAL.HMB, which lacks
  // it, gives true.
  jam.flags2 = 0x08;               // remote changes: not manual
  fixture::Area hmb = areatest::make_area("LOCAL.HMB", 3, 0, 12);
  hmb.type = 2;
  hmb.flags = 0x08 | 0x04 | 0x20;  // passive, CPD, mandatory
  hmb.flags2 = 0x04;               // hidden
  // No node lists number 7, so this area is the one whose subscribers must be an empty list.
  config.areas = {jam, hmb, areatest::make_area("NOBODY", 7, 7, 16384)};
  return config;
}

// The raw run is kept beside the parsed values so that a failed check can print what the tool
// really wrote. When the array's key is absent, records stays null, whose size is 0 like that of
// an empty array; hence the tests assert is_array() before they index.
struct JsonRun {
  RunResult run;
  json document;  // discarded when standard output is no JSON
  json records;   // the document's array: "findings" for check config, else "records"
};

JsonRun run_json(const fixture::Config& config, const std::vector<std::string>& args, const RunOptions& options = {}) {
  CommandDir dir;
  dir.write_config(fixture::build(config));
  JsonRun result;
  result.run = dir.run(args, options);
  // With false as the last argument the parser returns a discarded value where it would otherwise
  // throw, so runs that print nothing, such as a refused keyword, can still be examined.
  result.document = json::parse(result.run.out, nullptr, false);
  // Only the last argument decides, so args must not be empty and "config" has to come last:
  // {"--json", "check", "config"} looks for "findings", while a list ending in "all" or a mask
  // looks for "records".
  const char* key = args.back() == "config" ? "findings" : "records";
  if (result.document.is_object() && result.document.contains(key)) result.records = result.document[key];
  return result;
}

std::vector<std::string> texts(const json& array) {
  std::vector<std::string> out;
  // An item that is no string makes get throw, which fails the test; numbers are not quietly
  // turned into text.
  for (const json& item : array) out.push_back(item.get<std::string>());
  return out;
}

// Every report's document: "format" as its first key, then the array, one
// element a line, and nothing else, so that a script can tell the shape before
// it reads on.
TEST(JsonReport, EveryDocumentSaysItsFormatFirst) {
  fixture::Config config = report_config();
  // Only indexes 0 and 1 exist, so 9 gives check config its single element without changing how
  // many nodes or areas the other cases count.
  config.nodes[1].aka_index = 9;  // one finding for check config
  struct Case {
    std::vector<std::string> args;
    std::string key;
    size_t elements;
  };
  const Case cases[] = {
      {{"check", "node", "all"}, "records", 2},      {{"list", "nodes"}, "records", 2},
      {{"check", "area", "all"}, "records", 3},      {{"list", "areas", "*"}, "records", 3},
      {{"check", "config"}, "findings", 1},          {{"check", "node", "3:*"}, "records", 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const JsonRun r = run_json(config, args);
    // The start is compared as raw text because the parsed object sorts its keys and no longer
    // knows which came first.
    const std::string head = "{\"format\":1,\"" + c.key + "\":[";
    EXPECT_EQ(r.run.out.substr(0, head.size()), head);
    EXPECT_EQ(r.document.size(), 2u) << r.run.out;
    EXPECT_EQ(r.document["format"], 1);
    EXPECT_EQ(r.records.size(), c.elements) << r.run.out;
    const size_t lines = static_cast<size_t>(std::count(r.run.out.begin(), r.run.out.end(), '\n'));
    // A filled document has a line for the head, one for each element and one for the end: three
    // areas make 5 newlines. An empty one stays on a single line.
    EXPECT_EQ(lines, c.elements == 0 ? 1 : c.elements + 2) << r.run.out;
  }
}

TEST(JsonReport, CheckNodeGivesEveryFieldWithItsType) {
  const JsonRun r = run_json(report_config(), {"--json", "check", "node", "all"});
  EXPECT_EQ(r.run.err, "");
  EXPECT_EQ(r.run.exit_code, 0);
  ASSERT_TRUE(r.records.is_array()) << r.run.out;
  ASSERT_EQ(r.records.size(), 2u);
  const json& node = r.records[0];
  EXPECT_EQ(node["address"], "2:5020/15.1");
  // The fixture sets no separate destination, and the node's own address is expected in its place.
  EXPECT_EQ(node["arc_dest"], "2:5020/15.1");
  EXPECT_EQ(node["sysop"], "Çlise");
  EXPECT_EQ(node["passive"], true);
  // One byte feeds two fields: of arc_attr 0x06, crash becomes the mode and direct a boolean of
  // its own.
  EXPECT_EQ(node["arc_mode"], "Crash");
  EXPECT_EQ(node["direct"], true);
  EXPECT_EQ(node["password"], "SECRET");
  EXPECT_EQ(node["pkt_password"], "PKT");
  EXPECT_EQ(node["my_aka"], "2:5020/16");
  EXPECT_EQ(node["packer"], "ARJ");
  EXPECT_EQ(node["security_level"], 300);
  EXPECT_EQ(node["arc_size_kb"], 512);
  // A set bit takes a group away. The last byte, 0xF3, is 11110011 in binary: only bits 2 and 3
  // are clear, and counted from Y they are the groups 3 and 4.
  EXPECT_EQ(texts(node["groups_available"]), (std::vector<std::string>{"3", "4"}));
  // In table order, whatever the order of the bits.
  EXPECT_EQ(texts(node["areas"]), (std::vector<std::string>{"R50.SYSOP", "LOCAL.HMB"}));
  EXPECT_EQ(node.size(), 14u) << "a field more or less than documented";

  const json& plain = r.records[1];
  EXPECT_EQ(plain["passive"], false);
  EXPECT_EQ(plain["arc_mode"], "None");
  EXPECT_EQ(plain["packer"], "PKT");
  EXPECT_EQ(plain["my_aka"], "2:5020/15");
  // No bit is set for this node, so all groups remain: 26 letters and the digits 1 to 6.
  EXPECT_EQ(plain["groups_available"].size(), 32u);
  // Checked before empty(), which is true for null as well: a node without areas must give [] and
  // not null.
  EXPECT_TRUE(plain["areas"].is_array());
  EXPECT_TRUE(plain["areas"].empty());
}

TEST(JsonReport, MasksWithoutNodesGoToStandardError) {
  const JsonRun r = run_json(report_config(), {"--json", "check", "node", "3:*", "99", "2:*/*.*", "x!"});
  // The messages follow the order of the masks, and neither the mask without a node nor the
  // malformed one changes the exit code.
  EXPECT_EQ(r.run.err, "No such user 3:*\nx! is not valid FTN-address mask!\n");
  EXPECT_EQ(r.run.exit_code, 0);
  ASSERT_TRUE(r.records.is_array()) << r.run.out;
  // Each mask on its own, as in the text report: the node of "99" twice.
  ASSERT_EQ(r.records.size(), 3u);
  EXPECT_EQ(r.records[0]["address"], "2:5020/99");
  EXPECT_EQ(r.records[1]["address"], "2:5020/15.1");
  EXPECT_EQ(r.records[2]["address"], "2:5020/99");
  // Nothing selected is an empty document, not none.
  const JsonRun none = run_json(report_config(), {"--json", "check", "node", "3:*"});
  // Compared as text, since the parsed size would be 0 for a missing array too.
  EXPECT_EQ(none.run.out, "{\"format\":1,\"records\":[]}\n");
}

TEST(JsonReport, CheckAreaGivesEveryFieldWithItsType) {
  const JsonRun r = run_json(report_config(), {"--json", "check", "area", "all", "nothing.here"});
  EXPECT_EQ(r.run.err, "No such group nothing.here\n");
  EXPECT_EQ(r.run.exit_code, 0);
  ASSERT_TRUE(r.records.is_array()) << r.run.out;
  ASSERT_EQ(r.records.size(), 3u);
  const json& jam = r.records[0];
  EXPECT_EQ(jam["name"], "R50.SYSOP");
  EXPECT_EQ(jam["description"], "Sysops Ç");
  EXPECT_EQ(jam["type"], "echomail");
  EXPECT_EQ(jam["storage"], "JAM");
  EXPECT_EQ(jam["path"], "C:\\JAM\\R50");
  // Board and path exclude each other here: the JAM area has a path and a null board, the HMB area
  // below a board and a null path.
  EXPECT_TRUE(jam["board"].is_null());
  EXPECT_EQ(jam["group"], "C");
  EXPECT_EQ(jam["passive"], false);
  EXPECT_EQ(jam["aka"], "2:5020/16");
  EXPECT_EQ(jam["read_security"], 10);
  EXPECT_EQ(jam["write_security"], 20);
  EXPECT_EQ(jam["days"], -1);
  EXPECT_EQ(jam["recv_days"], 5);
  EXPECT_EQ(jam["messages"], 300);
  EXPECT_EQ(jam["auto_add"], true);
  EXPECT_EQ(jam["tiny_seen"], true);
  EXPECT_EQ(jam["cpd"], false);
  EXPECT_EQ(jam["keep_seen"], true);
  EXPECT_EQ(jam["mandatory"], false);
  EXPECT_EQ(jam["hidden"], false);
  EXPECT_EQ(jam["manual"], false);
  // Found through the area's number, 0, which only the first node lists.
  EXPECT_EQ(texts(jam["subscribers"]), (std::vector<std::string>{"2:5020/15.1"}));
  EXPECT_EQ(jam.size(), 22u) << "a field more or less than documented";

  const json& hmb = r.records[1];
  EXPECT_EQ(hmb["type"], "local");
  EXPECT_EQ(hmb["storage"], "HMB");
  EXPECT_EQ(hmb["board"], 12);
  EXPECT_TRUE(hmb["path"].is_null());
  EXPECT_EQ(hmb["passive"], true);
  EXPECT_EQ(hmb["cpd"], true);
  EXPECT_EQ(hmb["mandatory"], true);
  EXPECT_EQ(hmb["hidden"], true);
  EXPECT_EQ(hmb["manual"], true);
  EXPECT_EQ(r.records[2]["storage"], "Passthru");
  EXPECT_TRUE(r.records[2]["subscribers"].empty());
}

// Many areas at once go through the gathering of subscribers in passes over
// the nodes; their lists must be those of the walk one area at a time.
TEST(JsonReport, GatheredSubscribersAreThoseOfTheWalk) {
  fixture::Config config = report_config();
  // The fixture's areas go first, since their numbers 0, 3 and 7 would clash with those given
  // here.
  config.areas.clear();
  for (uint16_t n = 0; n < 8; ++n) config.areas.push_back(areatest::make_area("A" + std::to_string(n), n));
  // Together the two lists cover each combination: 0, 4 and 6 have no subscriber, 1 and 5 only the
  // first node, 3 only the second, 2 and 7 both.
  config.nodes[0].areas = {1, 2, 5, 7};
  config.nodes[1].areas = {2, 3, 7};
  const JsonRun all = run_json(config, {"--json", "check", "area", "all"});
  ASSERT_TRUE(all.records.is_array()) << all.run.out;
  ASSERT_EQ(all.records.size(), 8u);
  for (size_t n = 0; n < 8; ++n) {
    SCOPED_TRACE(n);
    // Number, position and name agree, so area n of the full report is compared with the run that
    // asks for it alone.
    const JsonRun one = run_json(config, {"--json", "check", "area", "A" + std::to_string(n)});
    ASSERT_EQ(one.records.size(), 1u);
    EXPECT_EQ(all.records[n]["subscribers"], one.records[0]["subscribers"]);
  }
  // The loop only shows that both ways agree; this fixed list also shows that they are right, with
  // the nodes in file order.
  EXPECT_EQ(texts(all.records[7]["subscribers"]), (std::vector<std::string>{"2:5020/15.1", "2:5020/99"}));
}

TEST(JsonReport, ListAreasGivesTheSelectionWithItsSummary) {
  const JsonRun r = run_json(report_config(), {"--json", "list", "areas", "*", "!passive"});
  EXPECT_EQ(r.run.err, "");
  EXPECT_EQ(r.run.exit_code, 0);
  ASSERT_TRUE(r.records.is_array()) << r.run.out;
  ASSERT_EQ(r.records.size(), 2u);
  // Comparing the whole object also catches a surplus field. In the raw string each pair of
  // backslashes reaches the JSON parser as it stands and becomes one.
  const json expected = json::parse(R"({"name": "R50.SYSOP", "description": "Sysops Ç", "type": "echomail",
      "storage": "JAM", "path": "C:\\JAM\\R50", "board": null, "group": "C"})");
  EXPECT_EQ(r.records[0], expected);
  // LOCAL.HMB, second in the file, is passive and drops out, so NOBODY moves up to index 1.
  EXPECT_EQ(r.records[1]["name"], "NOBODY");
  EXPECT_EQ(run_json(report_config(), {"--json", "list", "areas", "none.*"}).run.out,
            "{\"format\":1,\"records\":[]}\n");
  // A refused keyword stays a message on standard error, with no document.
  const JsonRun refused = run_json(report_config(), {"--json", "list", "areas", "*", "bogus"});
  // Not even an empty document is printed, so a script can tell a refusal from a selection that
  // matched nothing.
  EXPECT_EQ(refused.run.out, "");
  EXPECT_EQ(refused.run.err, "Unknown keyword bogus ignored\n");
  EXPECT_EQ(refused.run.exit_code, 1);
}

TEST(JsonReport, ListNodesGivesTheLineOfEachNode) {
  const JsonRun r = run_json(report_config(), {"--json", "list", "nodes"});
  EXPECT_EQ(r.run.err, "");
  EXPECT_EQ(r.run.exit_code, 0);
  ASSERT_TRUE(r.records.is_array()) << r.run.out;
  const json expected = json::parse(R"([
    {"address": "2:5020/15.1", "passive": true, "area_count": 2, "sysop": "Çlise"},
    {"address": "2:5020/99", "passive": false, "area_count": 0, "sysop": "Bob"}])");
  // Equality of the whole array fixes the number of nodes, their order and their fields at once.
  EXPECT_EQ(r.records, expected);
  const JsonRun none = run_json(report_config(), {"--json", "list", "nodes", "3:*", "99"});
  EXPECT_EQ(none.run.err, "No such user 3:*\n");
  ASSERT_TRUE(none.records.is_array()) << none.run.out;
  ASSERT_EQ(none.records.size(), 1u);
  EXPECT_EQ(none.records[0]["address"], "2:5020/99");
}

TEST(JsonReport, CheckConfigGivesOneObjectPerFinding) {
  fixture::Config config = report_config();
  // Copied before the index is spoilt, so only the copy at position 2 gets the AKA finding, and
  // the duplicate is reported there too, naming position 1.
  config.nodes.push_back(config.nodes[1]);  // the same address twice
  config.nodes[2].aka_index = 9;
  // No node subscribes to the number 7 given up here, so the change leaves no subscription without
  // its area.
  config.areas[2].number = 0;  // the number of R50.SYSOP
  config.areas[2].name = "\x80X";
  const JsonRun r = run_json(config, {"--json", "check", "config"});
  EXPECT_EQ(r.run.err, "");
  // Findings alone make the exit code 3, though the report itself succeeded; the run without
  // findings below ends with 0.
  EXPECT_EQ(r.run.exit_code, 3);
  ASSERT_TRUE(r.records.is_array()) << r.run.out;
  ASSERT_EQ(r.records.size(), 3u) << r.run.out;
  // The delimiter J is needed: the text "(aka_count is 2)" is followed by a quote, and that pair
  // would end a plain raw string.
  const json expected = json::parse(R"J([
    {"record": "node", "position": 2, "address": "2:5020/99",
     "message": "Node 2:5020/99 (position 2): the same address as the node at position 1"},
    {"record": "node", "position": 2, "address": "2:5020/99",
     "message": "Node 2:5020/99 (position 2): AKA index 9 selects no AKA in use (aka_count is 2)"},
    {"record": "area", "position": 2, "name": "ÇX",
     "message": "Area ÇX (position 2): area number 0 is also the number of area R50.SYSOP at position 0"}])J");
  EXPECT_EQ(r.records, expected);

  const JsonRun clean = run_json(report_config(), {"--json", "check", "config"});
  EXPECT_EQ(clean.run.out, "{\"format\":1,\"findings\":[]}\n");
  EXPECT_EQ(clean.run.exit_code, 0);
}

TEST(JsonReport, HeaderFindingsHaveNoPosition) {
  fixture::Config config = report_config();
  config.aka_count = 3;  // the block holds two
  const JsonRun r = run_json(config, {"--json", "check", "config"});
  EXPECT_EQ(r.run.exit_code, 3);
  ASSERT_TRUE(r.records.is_array()) << r.run.out;
  ASSERT_FALSE(r.records.empty());
  EXPECT_EQ(r.records[0]["record"], "header");
  EXPECT_TRUE(r.records[0]["position"].is_null());
  // One field fewer than the four of a node or area finding: a header has neither address nor name
  // to give.
  EXPECT_EQ(r.records[0].size(), 3u);
}

TEST(JsonReport, TextsComeFromTheNamedCodePage) {
  RunOptions options;
  options.env["LC_ALL"] = "C";  // the locale plays no part in the document
  const JsonRun r = run_json(report_config(), {"--charset", "cp866", "--json", "check", "node", "15.1"}, options);
  ASSERT_TRUE(r.records.is_array()) << r.run.out;
  ASSERT_EQ(r.records.size(), 1u);
  // The first letter is the Cyrillic one that CP866 has at 0x80, not a Latin A, though they look
  // alike; retyping it would break the comparison.
  EXPECT_EQ(r.records[0]["sysop"], "Аlise");
}

TEST(JsonReport, EditsAndFailedLoadsGiveNoDocument) {
  // The directory is made here and not by run_json, because the test looks at its files after the
  // run.
  CommandDir dir;
  const fixture::Config config = report_config();
  const std::vector<uint8_t> bytes = fixture::build(config);
  dir.write_config(bytes);
  // Node 99 exists and could be removed, so the unchanged bytes below show that the option stopped
  // the edit.
  edittest::expect_output(dir.run({"--json", "rmnode", "99"}), "",
                          "Option --json is for the reports only (check and list)!\n", 1);
  EXPECT_TRUE(edittest::same_bytes(dir.config(), bytes));
  EXPECT_FALSE(dir.exists("fastecho.bak"));
  // A report that cannot load says so on standard error, with the load's code.
  dir.write_file("fastecho.cfg", {'x'});
  const RunResult damaged = dir.run({"--json", "check", "node", "all"});
  EXPECT_EQ(damaged.out, "");
  EXPECT_NE(damaged.err, "");
  // The code differs from the 1 of a refused option and the 3 of findings, so a script can tell
  // the three apart.
  EXPECT_EQ(damaged.exit_code, 2);
}

}  // namespace
