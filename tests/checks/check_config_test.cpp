// check config through the real binary: a clean file, then one fault at a time,
// each with the exact line that names it.
#include "areas/area_fixture.h"
#include "fecfg/fixture.h"
#include "harness/command_run.h"
#include "harness/edit_checks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using areatest::make_area;
using edittest::addr;

// Builds one node record. The sysop name and password are short, so both end in a NUL inside their
// fields; a case that wants them unterminated overwrites them.
fixture::Node node(fixture::Address address, std::vector<uint16_t> areas, uint8_t aka, uint8_t packer_index) {
  fixture::Node n;
  n.address = address;
  n.sysop_name = "Sysop";
  n.password = "PW";
  n.areas = std::move(areas);
  n.aka_index = aka;
  // The index is stored one bit up, so index 1 becomes 0x02 and index 15 becomes 0x1E. Setting the
  // packer of a node directly needs the same shift.
  n.packer = static_cast<uint8_t>(packer_index << 1);
  return n;
}

// Everything the report looks at, and all of it consistent: three nodes, HMB,
// passthru and MSG areas, two AKAs, two packers, group defaults linking nodes
// 0 and 2, forward-AreaFix records for the first and the last node.
fixture::Config clean_config() {
  fixture::Config config;
  // Matches the 64 area bits of the node records below. A case that changes only one of the two
  // limits therefore hits only that check.
  config.max_areas = 64;
  config.max_node_count = 16;
  config.node_record_size = 95 + 8;  // 64 area bits
  config.akas = {addr(7, 1, 10), addr(8, 2, 20)};
  // Two entries make 0 and 1 the valid packer indexes.
  config.packers = {"ZIP", "ARJ"};
  config.packer_block_type = tested_packer_block_type();
  // The 206 bytes hold the group and the template. The 2 bytes after them give 16 node bits, one
  // for each position below max_node_count, so a case can link to position 15 although only three
  // nodes exist.
  config.group_default_size = 206 + 2;
  fixture::Area tpl = make_area("TEMPLATE", 0, 7, 0);
  // The links are node positions, not addresses: group 0 links positions 0 and 2, group 1 links
  // position 2. All lie below the node count of 3.
  config.group_defaults = {fixture::GroupDefault(0, tpl, {0, 2}), fixture::GroupDefault(1, tpl, {2})};
  config.forwards = {{0, "ONE.REQ"}, {2, "THREE.REQ"}};
  // The first and third node differ only in the point number, so the duplicate check has to
  // compare the point too. The second node has index 15 with just two packers in the file, and
  // that must not count as a finding.
  config.nodes = {node(addr(7, 1, 1), {0, 1}, 0, 0), node(addr(7, 1, 2), {1}, 1, 15),
                  node(addr(7, 1, 1, 5), {}, 0, 1)};
  // A.TWO and A.THREE share board 16384, which is also far above 200. The file is still clean,
  // because the board rules apply to HMB areas only. No node subscribes to number 5, so a case can
  // renumber A.THREE without leaving a subscription that has no area.
  config.areas = {make_area("A.ONE", 0, 0, 1), make_area("A.TWO", 1, 7, 16384), make_area("A.THREE", 5, 1, 16384)};
  config.areas[2].path = "C:\\FE\\THREE";
  return config;
}

// Each call works in a directory of its own, so no case sees the files of another. A test that
// needs the directory afterwards, or runs a second command on the same file, has to keep its own
// CommandDir.
RunResult run_check(const fixture::Config& config, const RunOptions& options = {}) {
  CommandDir dir;
  dir.write_config(fixture::build(config));
  return dir.run({"check", "config"}, options);
}

// A clean file: only the count, exit 0, the file untouched, and no wait for a
// busy semaphore that another program holds.
TEST(CheckConfig, CleanFile) {
  CommandDir dir;
  fixture::Config config = clean_config();
  // Has to be set before the build, since the path goes into the file's bytes.
  config.semaphore_dir = dir.file_path("sem");
  const std::vector<uint8_t> bytes = fixture::build(config);
  dir.write_config(bytes);
  dir.make_dir("sem");
  dir.write_text("sem/FEBUSY.1", "FastEcho");
  edittest::expect_output(dir.run({"check", "config"}), "0 problems found\n", "", 0);
  EXPECT_TRUE(edittest::same_bytes(dir.config(), bytes));
  // The exact listing also shows that the check leaves no extra file behind, such as a backup or a
  // temporary copy.
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"fastecho.cfg", "sem", "tarvik"}));
  // The words are folded; a word after "config" is refused, as for every command.
  edittest::expect_output(dir.run({"CHECK", "Config"}), "0 problems found\n", "", 0);
  edittest::expect_output(dir.run({"check", "config", "extra"}), "",
                          "tarvik: too many words for check config: 'extra'\n", 1);
}

// Each case applies one change to a fresh clean configuration and expects exactly one line. A
// change that upset a second rule would fail its case, which is why some of them adjust two
// fields.
TEST(CheckConfig, OneFaultEach) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas cannot capture anything; the values of a fault have
    // to stand inside its body.
    void (*fault)(fixture::Config&);
    // Without the newline and the closing count, which the loop below appends.
    std::string line;
  };
  const Case cases[] = {
      {"two nodes with one address", [](fixture::Config& c) { c.nodes[2].address = addr(7, 1, 1); },
       "Node 7:1/1 (position 2): the same address as the node at position 0"},
      {"two areas with one name, in other case", [](fixture::Config& c) { c.areas[2].name = "a.one"; },
       "Area a.one (position 2): the same name as area A.ONE at position 0"},
      {"two areas with one number", [](fixture::Config& c) { c.areas[2].number = 1; },
       "Area A.THREE (position 2): area number 1 is also the number of area A.TWO at position 1"},
      {"an area number at max_areas", [](fixture::Config& c) { c.max_areas = 5; },
       "Area A.THREE (position 2): area number 5 is not below max_areas 5"},
      {"an area number beyond the node bits",
       [](fixture::Config& c) {
         // Raised so that number 64 passes the max_areas check. The node records keep 8 bytes of
         // bits, for numbers 0 to 63, so 64 is the first number without a bit and the only thing
         // to report.
         c.max_areas = 100;
         c.areas[2].number = 64;
       },
       "Area A.THREE (position 2): area number 64 has no bit in the node records (they hold 64 area bits)"},
      {"a subscription to a number no area has", [](fixture::Config& c) { c.nodes[1].areas = {1, 9, 63}; },
       "Node 7:1/2 (position 1): subscribed to area numbers that no area has: 9, 63"},
      {"two HMB areas on one board",
       [](fixture::Config& c) {
         // A.THREE has to become an HMB area as well, because boards are not compared for its MSG
         // storage.
         c.areas[2].storage = 0;
         c.areas[2].board = 1;
       },
       "Area A.THREE (position 2): HMB board 1 is also the board of area A.ONE at position 0"},
      {"an HMB board of 0", [](fixture::Config& c) { c.areas[0].board = 0; },
       "Area A.ONE (position 0): HMB board 0 is outside 1 to 200"},
      {"an HMB board of 201", [](fixture::Config& c) { c.areas[0].board = 201; },
       "Area A.ONE (position 0): HMB board 201 is outside 1 to 200"},
      {"a node's AKA index", [](fixture::Config& c) { c.nodes[0].aka_index = 2; },
       "Node 7:1/1 (position 0): AKA index 2 selects no AKA in use (aka_count is 2)"},
      {"an area's AKA index", [](fixture::Config& c) { c.areas[1].aka_index = 9; },
       "Area A.TWO (position 1): AKA index 9 selects no AKA in use (aka_count is 2)"},
      {"an area's group byte of 32", [](fixture::Config& c) { c.areas[1].group = 32; },
       "Area A.TWO (position 1): group 32 is not a group (0 to 31)"},
      {"a forward-AreaFix uplink at node_count", [](fixture::Config& c) { c.forwards[1].uplink = 3; },
       "Forward AreaFix record 1 (request file THREE.REQ): uplink node position 3, but the node table holds 3 nodes"},
      {"group-default bits beyond the nodes", [](fixture::Config& c) { c.group_defaults[1].nodes = {2, 3, 15}; },
       "Group defaults entry 1: default links to node positions beyond the 3 nodes: 3, 15"},
      {"a group-default group byte of 32", [](fixture::Config& c) { c.group_defaults[0].group = 32; },
       "Group defaults entry 0: group 32 is not a group (0 to 31)"},
      {"the forward-AreaFix count not matching its block", [](fixture::Config& c) { c.forward_count = 1; },
       "The count of forward-AreaFix records at offset 3230 is 1, but the forward-AreaFix block holds 320 bytes, at "
       "160 bytes each"},
      {"a forward-AreaFix count without a block",
       [](fixture::Config& c) {
         // Emptying the list removes the block, while the count set next to it still says 2.
         c.forwards.clear();
         c.forward_count = 2;
       },
       "The count of forward-AreaFix records at offset 3230 is 2, but there is no forward-AreaFix block"},
      {"the group-defaults count not matching its block", [](fixture::Config& c) { c.group_default_count = 3; },
       "The count of group defaults at offset 3231 is 3, but the group-defaults block holds 416 bytes, at 208 bytes "
       "each"},
      {"a group-defaults count without a block",
       [](fixture::Config& c) {
         c.group_defaults.clear();
         c.group_default_count = 1;
       },
       "The count of group defaults at offset 3231 is 1, but there is no group-defaults block"},
      {"group-defaults entries below 206 bytes",
       [](fixture::Config& c) {
         // The entry size and the block have to shrink together. Two entries of 200 bytes make a
         // block of 400, which still agrees with the count, so only the size itself is reported.
         c.group_default_size = 200;
         c.blocks = {fixture::aka_block(c.akas), fixture::packer_block(c.packers, tested_packer_block_type()),
                     fixture::group_defaults_block(c.group_defaults, 200), fixture::forward_areafix_block(c.forwards)};
       },
       "Group defaults entries are 200 bytes (offset 4632), too short for the 206 bytes of group and template"},
      {"the AKA count not matching its block", [](fixture::Config& c) { c.aka_count = 3; },
       "The count of AKAs at offset 3250 is 3, but the AKA block holds 84 bytes, at 42 bytes each"},
      {"more nodes than max_node_count", [](fixture::Config& c) { c.max_node_count = 2; },
       "The node table holds 3 nodes, more than the 2 of max_node_count (offset 4636)"},
      {"a sysop name without its NUL", [](fixture::Config& c) { c.nodes[2].sysop_name = std::string(36, 'S'); },
       "Node 7:1/1.5 (position 2): the sysop name has no NUL"},
      {"a password without its NUL", [](fixture::Config& c) { c.nodes[0].password = std::string(9, 'P'); },
       "Node 7:1/1 (position 0): the password has no NUL"},
      {"an area path without its NUL", [](fixture::Config& c) { c.areas[2].path = std::string(56, 'P'); },
       "Area A.THREE (position 2): the path has no NUL"},
      {"an area description without its NUL", [](fixture::Config& c) { c.areas[0].description = std::string(52, 'D'); },
       "Area A.ONE (position 0): the description has no NUL"},
      {"a request file name without its NUL", [](fixture::Config& c) { c.forwards[0].request_file = std::string(56, 'R'); },
       "Forward AreaFix record 0: the request file name has no NUL"},
      {"a template name without its NUL",
       [](fixture::Config& c) { c.group_defaults[1].area_template.name = std::string(52, 'T'); },
       "Group defaults entry 1, template: the name has no NUL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::Config config = clean_config();
    c.fault(config);
    // Findings go to standard output and give exit code 3. That differs from 1 for a refused
    // command line and 2 for a file that does not load.
    edittest::expect_output(run_check(config), c.line + "\n1 problem found\n", "", 3);
  }
}

// A name that fills its field is shown whole and reported once; several
// findings are counted together; a file that does not load is not reported.
TEST(CheckConfig, SeveralFindingsAndLoadFailures) {
  fixture::Config config = clean_config();
  // Exactly 52 characters fill the name field and leave no room for the NUL.
  config.areas[1].name = std::string(52, 'N');
  config.areas[1].group = 40;
  // Numbers 0 and 1 belong to areas, 10 to 21 do not. Of those twelve the line shows the first
  // ten, then the dots and the total, and the whole line counts as one problem.
  config.nodes[0].areas = {0, 1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
  edittest::expect_output(run_check(config),
                          "Node 7:1/1 (position 0): subscribed to area numbers that no area has: 10, 11, 12, 13, 14, "
                          "15, 16, 17, 18, 19, ... (12 in all)\n"
                          "Area " + std::string(52, 'N') + " (position 1): group 40 is not a group (0 to 31)\n"
                          "Area " + std::string(52, 'N') + " (position 1): the name has no NUL\n"
                          "3 problems found\n",
                          "", 3);

  // Three areas cannot all lie below a max_areas of 2.
  config = clean_config();
  // Numbers 0 and 1 stay below 2 and only 5 does not, so there is one line for the table and one
  // for A.THREE. With the limit of 5 in the single-fault cases three areas still fit, and the
  // table line is absent.
  config.max_areas = 2;
  edittest::expect_output(run_check(config),
                          "The area table holds 3 areas, more than the 2 of max_areas (offset 4634)\n"
                          "Area A.THREE (position 2): area number 5 is not below max_areas 2\n"
                          "2 problems found\n",
                          "", 3);

  config = clean_config();
  // The load fails before any check runs, so standard output stays empty, without even the count
  // line.
  config.revision = 5;
  edittest::expect_output(run_check(config), "", "Incorrect config revision!\n", 2);
}

// The packers may stand in FastEcho's block 0x100A, in its DOS tools' 0x000A,
// or in both; whichever block a build reads, a packer index is a finding only
// when no block the file holds has that entry, and the line names the blocks
// it looked at. The same verdict from both programs.
TEST(CheckConfig, PackerIndexAgainstEveryPackerBlock) {
  using fixture::DOS_PACKER_BLOCK_TYPE;
  using fixture::PACKER_BLOCK_TYPE;
  struct Case {
    const char* what;
    std::vector<std::string> packers_100a;  // no block when empty
    std::vector<std::string> packers_000a;
    unsigned packer_index;  // of node 2; node 0 has 0, node 1 plain packets
    std::string out;
  };
  const std::string node2 = "Node 7:1/1.5 (position 2): packer index ";
  const std::string node0 = "Node 7:1/1 (position 0): packer index 0 selects no packer entry ";
  // Indexes start at 0, so index 2 is the first one past a block of two entries. Without a packer
  // block even index 0 of node 0 selects nothing, which makes two findings; node 1 with its plain
  // packets adds none.
  const Case cases[] = {
      {"FastEcho's block alone", {"ZIP", "ARJ"}, {}, 1, "0 problems found\n"},
      {"the DOS tools' block alone", {}, {"ZIP", "ARJ"}, 1, "0 problems found\n"},
      {"the entry in the DOS tools' block only", {"ZIP"}, {"ZIP", "ARJ", "LHA"}, 2, "0 problems found\n"},
      {"the entry in FastEcho's block only", {"ZIP", "ARJ", "LHA"}, {"ZIP"}, 2, "0 problems found\n"},
      {"beyond FastEcho's block", {"ZIP", "ARJ"}, {}, 2,
       node2 + "2 selects no packer entry (the packer block 0x100A holds 2)\n1 problem found\n"},
      {"beyond the DOS tools' block", {}, {"ZIP", "ARJ"}, 2,
       node2 + "2 selects no packer entry (the packer block 0x000A holds 2)\n1 problem found\n"},
      {"beyond both", {"ZIP", "ARJ"}, {"ZIP"}, 5,
       node2 + "5 selects no packer entry (the packer blocks 0x100A and 0x000A hold 2 and 1)\n1 problem found\n"},
      {"no packer block", {}, {}, 1,
       node0 + "(the file has no packer block, neither 0x100A nor 0x000A)\n" + node2 +
           "1 selects no packer entry (the file has no packer block, neither 0x100A nor 0x000A)\n"
           "2 problems found\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::Config config = clean_config();
    config.nodes[2].packer = static_cast<uint8_t>(c.packer_index << 1);
    // Listing the blocks by hand replaces the ones otherwise made from the configuration, so the
    // names still in config.packers do not reach the file. The group defaults and forward-AreaFix
    // blocks have to be added too, or their counts would be reported.
    config.blocks = {fixture::aka_block(config.akas)};
    // An empty list adds no block at all, rather than a block without entries; the message for a
    // missing block depends on that.
    if (!c.packers_100a.empty()) config.blocks.push_back(fixture::packer_block(c.packers_100a, PACKER_BLOCK_TYPE));
    config.blocks.push_back(fixture::group_defaults_block(config.group_defaults, config.group_default_size));
    if (!c.packers_000a.empty())
      config.blocks.push_back(fixture::packer_block(c.packers_000a, DOS_PACKER_BLOCK_TYPE));
    config.blocks.push_back(fixture::forward_areafix_block(config.forwards));
    // The exit code follows from the expected text: 0 for the clean line, 3 for anything with
    // findings.
    edittest::expect_output(run_check(config), c.out, "", c.out == "0 problems found\n" ? 0 : 3);
  }
}

// The bundled sample is clean for both programs, with its packers in either block.
TEST(CheckConfig, SampleIsCleanWithEitherPackerBlock) {
  std::ifstream in(std::string(SOURCE_DIR) + "/tools/sample.fecfg");
  std::stringstream text;
  text << in.rdbuf();
  fixture::Config config;
  std::string error;
  // Reading through rdbuf leaves the state of the stream alone, so here it still tells whether the
  // file opened. If it did not, the parser is not called. The assertion ends the test, since the
  // loop needs a complete configuration.
  ASSERT_TRUE(in && fixture::parse_description(text.str(), config, error)) << error;
  for (uint16_t type : {fixture::PACKER_BLOCK_TYPE, fixture::DOS_PACKER_BLOCK_TYPE}) {
    SCOPED_TRACE(type);
    // Only the block type changes between the two rounds; the packers and everything else stay as
    // parsed.
    config.packer_block_type = type;
    edittest::expect_output(run_check(config), "0 problems found\n", "", 0);
  }
}

// rmnode keeps the references right: removing the uplink of a forward-AreaFix
// record, linked by default to new areas, leaves nothing for the report.
TEST(CheckConfig, CleanAfterRmnode) {
  // The removed node is at position 0, so the references to position 2 have to become 1. An uplink
  // left at 2 would equal the new node count of 2 and be reported.
  CommandDir dir;
  dir.write_config(fixture::build(clean_config()));
  edittest::expect_output(dir.run({"rmnode", "7:1/1"}), "Forward AreaFix to 7:1/1 removed, request file ONE.REQ\n", "",
                          0);
  // Runs in the same directory, so it reads the file as rmnode saved it.
  edittest::expect_output(dir.run({"check", "config"}), "0 problems found\n", "", 0);
}

}  // namespace
