// check area and list areas on a generated mid-size configuration, compared
// with a plain reference formatting (printf, one line at a time) of the
// configuration's description: the reports come out byte for byte as that.
#include "addr/wildcard.h"
#include "fecfg/fixture.h"
#include "harness/command_run.h"
#include "harness/generated_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using generated::field;
using generated::line;

constexpr uint64_t SEED = 20261223;
constexpr size_t NODES = 1200;
constexpr size_t AREAS = 900;

const char* yes_no(bool set) { return set ? "Yes" : "No"; }

// The nodes' area bits of the description, as one flag per node and number.
std::vector<std::vector<bool>> node_bits(const fixture::Config& config) {
  std::vector<std::vector<bool>> bits;
  for (const fixture::Node& node : config.nodes) {
    bits.emplace_back(generated::AREA_BITS, false);
    for (uint16_t n : node.areas) bits.back()[n] = true;
  }
  return bits;
}

std::string reference_area(const fixture::Config& config, const std::vector<std::vector<bool>>& bits,
                           const fixture::Area& a) {
  static const char* const TYPES[] = {"echomail", "netmail", "local", "badmail", "dupes"};
  std::string out = "\n";
  line(out, "AreaName: %s", field(a.name, 52).c_str());
  line(out, "Descript: %s", field(a.description, 52).c_str());
  line(out, "AreaType: %s", a.type < 5 ? TYPES[a.type] : "unknown");
  const std::string path = field(a.path, 56);
  switch (a.storage) {
    case 0: line(out, "Storage:  HMB, board %u", static_cast<unsigned>(a.board)); break;
    case 1: line(out, "Storage:  MSG, %s", path.c_str()); break;
    case 2: line(out, "Storage:  Squish, %s", path.c_str()); break;
    case 3: line(out, "Storage:  JAM, %s", path.c_str()); break;
    case 7: line(out, "Storage:  Passthru"); break;
    default: line(out, "Storage:  Unknown"); break;
  }
  line(out, "Group:    %c", generated::group_char(a.group));
  line(out, "Passive:  %s", yes_no(a.flags & 0x08));
  line(out, "AKA:      %s", generated::aka_text(config, a.aka_index).c_str());
  line(out, "RdSecure: %u", static_cast<unsigned>(a.read_security));
  line(out, "WrSecure: %u", static_cast<unsigned>(a.write_security));
  line(out, "Days:     %d", static_cast<int>(a.days));
  line(out, "RecvDays: %d", static_cast<int>(a.recv_days));
  line(out, "Messages: %d", static_cast<int>(a.messages));
  line(out, "AutoAdd:  %s", yes_no(a.flags & 0x01));
  line(out, "TinySeen: %s", yes_no(a.flags & 0x02));
  line(out, "CPD:      %s", yes_no(a.flags & 0x04));
  line(out, "KeepSeen: %s", yes_no(a.flags & 0x10));
  line(out, "Mandator: %s", yes_no(a.flags & 0x20));
  line(out, "HideArea: %s", yes_no(a.flags2 & 0x04));
  line(out, "Manual:   %s", yes_no(!(a.flags2 & 0x08)));
  out += "Subscribers:";
  size_t shown = 0;
  if (a.number < generated::AREA_BITS)
    for (size_t n = 0; n < config.nodes.size(); ++n) {
      if (!bits[n][a.number]) continue;
      out += shown++ % 6 == 0 ? "\n  " : " ";
      out += generated::address_text(config.nodes[n].address);
    }
  return out + "\n";
}

// The whole output of "check area" for `masks`, "all" taken as "*".
std::string reference_check_area(const fixture::Config& config, const std::vector<std::string>& masks) {
  const std::vector<std::vector<bool>> bits = node_bits(config);
  std::string out;
  for (std::string mask : masks) {
    if (mask == "all" || mask == "ALL") mask = "*";
    bool any = false;
    for (const fixture::Area& a : config.areas) {
      if (!wildcard_matches(field(a.name, 52), mask)) continue;
      out += reference_area(config, bits, a);
      any = true;
    }
    if (!any) line(out, "No such group %s", mask.c_str());
  }
  return out;
}

// Exact names of areas of the table (some in another case, some given twice),
// names that are none, and a few wildcards among them.
std::vector<std::string> mask_list(const fixture::Config& config) {
  generated::Random random(SEED + 1);
  std::vector<std::string> masks;
  for (int k = 0; k < 300; ++k) {
    std::string name = field(config.areas[random.below(static_cast<uint32_t>(config.areas.size()))].name, 52);
    if (random.chance(30))
      for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (random.chance(10)) name += "X";
    masks.push_back(name);
    if (random.chance(5)) masks.push_back(name);
  }
  masks.insert(masks.begin() + 50, "A1?.*");
  masks.insert(masks.begin() + 100, "*Z*");
  masks.push_back("");
  return masks;
}

std::string joined_lines(const std::vector<std::string>& masks) {
  std::string text;
  for (const std::string& m : masks) text += m + "\n";
  return text;
}

class GeneratedReports : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = generated::make_config(SEED, NODES, AREAS);
    dir_.write_config(fixture::build(config_));
  }
  fixture::Config config_;
  CommandDir dir_;
};

TEST_F(GeneratedReports, CheckAreaAll) {
  const RunResult run = dir_.run({"check", "area", "all"});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.out == reference_check_area(config_, {"all"})) << "check area all differs";
}

// A list of exact names (looked up by name) mixed with wildcards, from a file;
// the few single areas take the report's walk over the nodes, "*" the gathering.
TEST_F(GeneratedReports, CheckAreaMaskList) {
  const std::vector<std::string> masks = mask_list(config_);
  dir_.write_text("masks", joined_lines(masks));
  const RunResult run = dir_.run({"check", "area", "@masks", "*"});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
  std::vector<std::string> expected_masks;
  for (const std::string& m : masks)
    if (!m.empty()) expected_masks.push_back(m);  // an empty line of a list is no mask
  expected_masks.push_back("*");
  EXPECT_TRUE(run.out == reference_check_area(config_, expected_masks)) << "check area differs";
}

TEST_F(GeneratedReports, ListAreas) {
  for (const char* mask : {"*", "a1*", "*.?"}) {
    SCOPED_TRACE(mask);
    const RunResult run = dir_.run({"list", "areas", mask});
    std::string expected;
    for (const fixture::Area& a : config_.areas)
      if (wildcard_matches(field(a.name, 52), mask)) line(expected, "%s", field(a.name, 52).c_str());
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.out == expected) << "list areas differs";
  }
}

// rmarea with a list of exact names (looked up by name), names given twice or in
// another case and wildcards: the same messages as a walk of the table per mask,
// and the table and the subscriptions afterwards are those of the description
// without the removed areas.
TEST_F(GeneratedReports, RmareaMaskList) {
  const std::vector<std::string> masks = mask_list(config_);
  dir_.write_text("masks", joined_lines(masks));
  const RunResult run = dir_.run({"rmarea", "@masks"});

  std::string out;
  std::string err;
  std::vector<bool> removed(config_.areas.size(), false);
  std::vector<bool> numbers(65536, false);
  for (const std::string& mask : masks) {
    if (mask.empty()) continue;
    size_t matches = 0;
    for (size_t i = 0; i < config_.areas.size(); ++i) {
      const fixture::Area& a = config_.areas[i];
      const std::string name = field(a.name, 52);
      if (removed[i] || !wildcard_matches(name, mask)) continue;
      ++matches;
      if (a.type == 3 || a.type == 4) {
        line(out, "Can't delete %s, it's %s", name.c_str(), a.type == 3 ? "badmailboard" : "dupeboard");
        continue;
      }
      line(out, "Area %s removed", name.c_str());
      removed[i] = true;
      numbers[a.number] = true;
    }
    if (matches == 0) line(err, "No such group %s", mask.c_str());
  }
  EXPECT_EQ(run.err, err);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.out == out) << "rmarea differs";

  fixture::Config left = config_;
  left.areas.clear();
  for (size_t i = 0; i < config_.areas.size(); ++i)
    if (!removed[i]) left.areas.push_back(config_.areas[i]);
  for (fixture::Node& node : left.nodes) {
    std::vector<uint16_t> kept;
    for (uint16_t n : node.areas)
      if (!numbers[n]) kept.push_back(n);
    node.areas = kept;
  }
  const RunResult after = dir_.run({"check", "area", "all"});
  EXPECT_EQ(after.err, "");
  EXPECT_TRUE(after.out == reference_check_area(left, {"all"})) << "check area all after rmarea differs";
}

}  // namespace
