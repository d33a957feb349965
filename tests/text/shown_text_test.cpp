// Texts of the file in the text reports: a control byte that a damaged or
// hostile record holds is shown as '?', so that it can neither start a line of
// its own (a fake "Address:" line for a robot reading the report) nor send a
// terminal an escape sequence; the bytes from 0x80 up pass as the code page's,
// and the JSON reports escape control bytes as JSON does.
#include "fecfg/fixture.h"
#include "harness/command_run.h"
#include "harness/report_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using expect::line_of;

// A sysop name that would colour the terminal red and forge the line of a
// second node, and texts with other control bytes in every field a report shows.
const std::string EVIL_SYSOP = "Evil\x1b[31mRed\nAddress: 9:9/9";
const std::string EVIL_SYSOP_SHOWN = "Evil?[31mRed?Address: 9:9/9";
// "Ив" ESC "ан" in CP866.
const std::string CYRILLIC_SYSOP = "\x88\xA2\x1b\xA0\xAD";

fixture::Config hostile_config(const CommandDir& dir) {
  fixture::Config config;
  config.semaphore_dir = dir.file_path("sem");
  config.akas = {{7, 4321, 10}};
  config.packers = {"ZIP", "A\tRJ"};
  config.packer_block_type = tested_packer_block_type();
  fixture::Area first;
  first.name = "BAD\x1b]0;owned\x07.ECHO";
  first.description = "line1\nline2";
  first.storage = 1;  // MSG
  first.path = "C:\\MSG\bX";
  fixture::Area second;
  second.name = "DUP\x7f";
  second.storage = 7;  // passthru
  second.number = 0;   // the first area's number too, for a finding of check config
  config.areas = {first, second};
  fixture::Node evil;
  evil.address = {7, 4321, 20};
  evil.sysop_name = EVIL_SYSOP;
  evil.password = "p\rw";
  evil.pkt_password = "\x7f";
  evil.packer = 1 << 1;  // the packer "A\tRJ"
  evil.areas = {0};
  fixture::Node cyrillic;
  cyrillic.address = {7, 4321, 21};
  cyrillic.sysop_name = CYRILLIC_SYSOP;
  config.nodes = {evil, cyrillic};
  config.forwards = {{0, "REQ\x1b.TXT"}};
  return config;
}

// The lines of `out` that begin with `label`.
std::vector<std::string> lines_with(const std::string& out, const std::string& label) {
  std::vector<std::string> lines;
  for (const auto& block : expect::report_blocks(out))
    for (const std::string& line : block)
      if (line.compare(0, label.size(), label) == 0) lines.push_back(line);
  return lines;
}

// True when `out` holds a control byte other than the newlines ending its
// lines; DEL too, unless `del_allowed` (JSON, where it needs no escape).
bool has_control_byte(const std::string& out, bool del_allowed = false) {
  for (const char c : out) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\n') || (byte == 0x7F && !del_allowed)) return true;
  }
  return false;
}

TEST(ShownText, ControlBytesOfTheFileAreQuestionMarksInTheTextReports) {
  CommandDir dir;
  dir.write_config(fixture::build(hostile_config(dir)));
  dir.make_dir("sem");

  const RunResult nodes = dir.run({"check", "node", "all"});
  EXPECT_EQ(nodes.exit_code, 0);
  EXPECT_EQ(nodes.err, "");
  EXPECT_FALSE(has_control_byte(nodes.out));
  // One address line per node: the sysop name forges none.
  EXPECT_EQ(lines_with(nodes.out, "Address: "),
            (std::vector<std::string>{"Address: 7:4321/20", "Address: 7:4321/21"}));
  const std::vector<std::vector<std::string>> blocks = expect::report_blocks(nodes.out);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(line_of(blocks[0], "RealNam: "), "RealNam: " + EVIL_SYSOP_SHOWN);
  EXPECT_EQ(line_of(blocks[0], "Passwrd: "), "Passwrd: p?w");
  EXPECT_EQ(line_of(blocks[0], "PktPass: "), "PktPass: ?");
  EXPECT_EQ(line_of(blocks[0], "Packer:  "), "Packer:  A?RJ");
  EXPECT_EQ(line_of(blocks[0], "  BAD"), "  BAD?]0;owned?.ECHO");
  EXPECT_EQ(line_of(blocks[0], "  DUP"), "  DUP?");
  // The code page's letters pass as they are.
  EXPECT_EQ(line_of(blocks[1], "RealNam: "), "RealNam: \x88\xA2?\xA0\xAD");

  const RunResult areas = dir.run({"check", "area", "all"});
  EXPECT_EQ(areas.exit_code, 0);
  EXPECT_FALSE(has_control_byte(areas.out));
  const std::vector<std::vector<std::string>> area_blocks = expect::report_blocks(areas.out);
  ASSERT_EQ(area_blocks.size(), 2u);
  const std::vector<std::string>& area = area_blocks[0];
  EXPECT_EQ(line_of(area, "AreaName: "), "AreaName: BAD?]0;owned?.ECHO");
  EXPECT_EQ(line_of(area, "Descript: "), "Descript: line1?line2");
  EXPECT_EQ(line_of(area, "Storage:  "), "Storage:  MSG, C:\\MSG?X");

  const RunResult list = dir.run({"list", "areas", "*"});
  EXPECT_EQ(list.out, "BAD?]0;owned?.ECHO\nDUP?\n");
  EXPECT_EQ(list.exit_code, 0);

  const RunResult listed_nodes = dir.run({"list", "nodes"});
  EXPECT_EQ(listed_nodes.out,
            "7:4321/20               active      2 " + EVIL_SYSOP_SHOWN + "\n"
            "7:4321/21               active      0 \x88\xA2?\xA0\xAD\n");
  EXPECT_EQ(listed_nodes.exit_code, 0);

  const RunResult findings = dir.run({"check", "config"});
  EXPECT_FALSE(has_control_byte(findings.out));
  EXPECT_NE(findings.out.find("Area DUP? (position 1): area number 0 is also the number of area BAD?]0;owned?.ECHO "
                              "at position 0\n"),
            std::string::npos)
      << findings.out;
}

TEST(ShownText, ControlBytesGoBeforeTheCodePageAndStayEscapedInJson) {
  CommandDir dir;
  dir.write_config(fixture::build(hostile_config(dir)));
  dir.make_dir("sem");
  RunOptions utf8;
  utf8.env["LC_ALL"] = "C.UTF-8";
  const RunResult converted = dir.run({"--charset", "cp866", "check", "node", "7:4321/21"}, utf8);
  EXPECT_EQ(converted.exit_code, 0);
  EXPECT_EQ(line_of(expect::report_blocks(converted.out).at(0), "RealNam: "), "RealNam: Ив?ан");

  // JSON has escapes of its own for control characters, and keeps the text.
  const RunResult json = dir.run({"--json", "check", "node", "7:4321/20"}, utf8);
  EXPECT_EQ(json.exit_code, 0);
  EXPECT_NE(json.out.find(R"("sysop":"Evil\u001b[31mRed\nAddress: 9:9/9")"), std::string::npos) << json.out;
  EXPECT_FALSE(has_control_byte(json.out, true));
}

// An edit's message that names a text of the file shows it the same way.
TEST(ShownText, RmnodeNamesTheForwardedRequestFileWithoutItsControlBytes) {
  CommandDir dir;
  dir.write_config(fixture::build(hostile_config(dir)));
  dir.make_dir("sem");
  const RunResult run = dir.run({"rmnode", "7:4321/20"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "Forward AreaFix to 7:4321/20 removed, request file REQ?.TXT\n");
}

}  // namespace
