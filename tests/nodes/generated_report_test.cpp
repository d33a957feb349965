// check node on a generated mid-size configuration, compared with a plain
// reference formatting (printf, one line at a time) of the configuration's
// description: the report comes out byte for byte as that.
#include "addr/wildcard.h"
#include "fecfg/fixture.h"
#include "harness/command_run.h"
#include "harness/expect.h"
#include "harness/generated_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using generated::field;
using generated::line;

// Builds the expected block for one node from the description alone, never from the built file's
// bytes, so a wrong offset or mask in the program cannot hide here. The block opens with an empty
// line, which lets the test simply join the blocks of successive nodes.
std::string reference_node(const fixture::Config& config, const fixture::Node& n) {
  static const char* const MODES[] = {"None", "Hold", "Crash", "Unknown"};
  const std::string address = generated::address_text(n.address);
  std::string out = "\n";
  line(out, "Address: %s", address.c_str());
  // The node's arc_dest is not consulted: the reference holds only while generated nodes have no
  // archive destination other than their own address.
  line(out, "ArcDest: %s", address.c_str());
  line(out, "RealNam: %s", field(n.sysop_name, 36).c_str());
  line(out, "Passive: %s", (n.flags & 1) ? "Yes" : "No");
  // The low two bits choose the mode and bit 2 adds the suffix; higher bits are ignored. 0xFD
  // gives 1 and a set bit 2, so "Hold/Direct".
  line(out, "ArcAttr: %s%s", MODES[n.arc_attr & 3], (n.arc_attr & 4) ? "/Direct" : "");
  line(out, "Passwrd: %s", field(n.password, 9).c_str());
  line(out, "PktPass: %s", field(n.pkt_password, 9).c_str());
  line(out, "MyAka:   %s", generated::aka_text(config, n.aka_index).c_str());
  // The packer index sits in bits 1 to 4. 0x02 gives index 1; 0x1E gives 15, which means PKT
  // whatever the list holds. Another index past the end of the list prints as Unknown.
  const unsigned packer = (n.packer >> 1) & 0x0F;
  const std::string packer_text =
      packer == 15 ? "PKT" : packer < config.packers.size() ? config.packers[packer] : "Unknown";
  line(out, "Packer:  %s", packer_text.c_str());
  line(out, "SecLevl: %u", static_cast<unsigned>(n.security_level));
  line(out, "ArcSize: %uK", static_cast<unsigned>(n.arc_size));
  std::string available;
  // A clear bit makes a group available. Bits count from the high end of each byte: g = 9 tests
  // 0x40 in byte 1.
  for (unsigned g = 0; g < 32; ++g)
    if ((n.groups[g / 8] & (0x80 >> (g % 8))) == 0) available += generated::group_char(g);
  line(out, "GrAvail: %s", available.c_str());
  line(out, "Areas:");
  // Names come out in area table order, not by number, and two areas sharing a number are both
  // listed. The bound check below keeps a larger area number from indexing past the vector.
  std::vector<bool> bits(generated::AREA_BITS, false);
  for (uint16_t a : n.areas) bits[a] = true;
  for (const fixture::Area& a : config.areas)
    if (a.number < generated::AREA_BITS && bits[a.number]) line(out, "  %s", field(a.name, 52).c_str());
  return out;
}

TEST(GeneratedReport, CheckNode) {
  const fixture::Config config = generated::make_config(20261224, 1200, 900);
  CommandDir dir;
  dir.write_config(fixture::build(config));
  // Every node, then the nodes of one zone again, then one node by its address.
  const fixture::Address one = config.nodes[7].address;
  const std::string one_text = generated::address_text(one);
  // Masks are reported one after another without merging, so a node in zone 3 appears at least
  // twice in the output.
  const RunResult run = dir.run({"check", "node", "all", "3:*", one_text});
  std::string expected;
  for (const fixture::Node& n : config.nodes) expected += reference_node(config, n);
  for (const fixture::Node& n : config.nodes)
    if (n.address.zone == 3) expected += reference_node(config, n);
  // Comparing addresses rather than taking node 7 alone also expects any other node with the same
  // address.
  for (const fixture::Node& n : config.nodes)
    if (generated::address_text(n.address) == one_text) expected += reference_node(config, n);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.out == expected) << "check node differs";
}

// subscribe and unsubscribe with a list of exact names (looked up by name), names
// given twice or in another case, names that are none and wildcards: the same
// lines as a walk of the table per mask, and only the node's area bits change.
TEST(GeneratedReport, SubscribeMaskList) {
  const fixture::Config config = generated::make_config(20261225, 50, 900);
  generated::Random random(5);
  std::vector<std::string> masks;
  for (int k = 0; k < 400; ++k) {
    // Areas are drawn with replacement, so the same name can turn up more than once.
    std::string name = field(config.areas[random.below(static_cast<uint32_t>(config.areas.size()))].name, 52);
    if (random.chance(30))
      for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (random.chance(10)) name = "NO." + name;
    masks.push_back(name);
  }
  // The wildcard goes in the middle, so exact names are handled both before and after it has
  // changed bits.
  masks.insert(masks.begin() + 200, "A2*");
  std::string list;
  for (const std::string& m : masks) list += m + "\n";

  for (const bool subscribe : {true, false}) {
    SCOPED_TRACE(subscribe ? "subscribe" : "unsubscribe");
    CommandDir dir;
    const std::vector<uint8_t> old_bytes = fixture::build(config);
    dir.write_config(old_bytes);
    dir.write_text("masks", list);
    const fixture::Node& node = config.nodes[3];
    const std::string who = generated::address_text(node.address);
    const RunResult run = dir.run({subscribe ? "subscribe" : "unsubscribe", who, "@masks"});

    // Finds the first node with this address, which may lie before position 3 if the address
    // occurs twice. The loop ends at 3 at the latest.
    size_t index = 0;
    while (generated::address_text(config.nodes[index].address) != who) ++index;
    // This model of the node's bits carries over from mask to mask. When subscribing to a name
    // given twice, the first may print "subscribed to", but the second finds the bit set and
    // prints "already subscribed to".
    std::vector<bool> bits(generated::AREA_BITS, false);
    for (uint16_t n : config.nodes[index].areas) bits[n] = true;
    const char* word = subscribe ? "subscribed to" : "unsubscribed from";
    std::string out;
    std::string err;
    for (const std::string& mask : masks) {
      bool any = false;
      for (const fixture::Area& a : config.areas) {
        const std::string name = field(a.name, 52);
        if (!wildcard_matches(name, mask)) continue;
        // Set before the number check, so a match on an area beyond the bits does not also print
        // "No such area".
        any = true;
        if (a.number >= generated::AREA_BITS) {
          line(err, "Area %s: area number %u lies beyond the node's area bits, left alone", name.c_str(),
               static_cast<unsigned>(a.number));
        } else if (bits[a.number] == subscribe) {
          line(out, "%s already %s %s", who.c_str(), word, name.c_str());
        } else {
          bits[a.number] = subscribe;
          line(out, "%s %s %s", who.c_str(), word, name.c_str());
        }
      }
      if (!any) line(out, "No such area %s", mask.c_str());
    }
    EXPECT_EQ(run.err, err);
    EXPECT_EQ(run.exit_code, 0);
    // A plain comparison keeps a failure from printing both long texts.
    EXPECT_TRUE(run.out == out) << "the lines differ";

    fixture::Config changed = config;
    // Rebuilds the node's areas from the final bits; comparing the whole file then catches a stray
    // change in any other record.
    changed.nodes[index].areas.clear();
    for (uint16_t n = 0; n < generated::AREA_BITS; ++n)
      if (bits[n]) changed.nodes[index].areas.push_back(n);
    EXPECT_TRUE(expect::bytes_equal(fixture::build(changed), dir.config()));
  }
}

}  // namespace
