/*
 * Runs the address and mask parsers, the matcher, the formatter and the byte conversion against
 * literal cases. Parsed results go through the two text_of helpers and are compared as text, so a
 * mismatch prints a readable address. Fields that the text leaves out are completed from MAIN, so
 * the expected values repeat it. The matching test builds its masks with parse_mask, so a parser
 * error can surface there too.
 */
#include "addr/address.h"


#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Zone, net and node all differ, so a field completed from the wrong one shows. Node 10 turns up
// where the text gives only a point: ".2" becomes 7:4321/10.2.
constexpr FtnAddress MAIN{7, 4321, 10, 0};
// Prints the point even when it is 0, unlike format_address, and does not call the code under
// test, so a formatter error cannot hide a parser error.
std::string text_of(const FtnAddress& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) + "." +
         std::to_string(a.point);
}

// A mask as the fields it fixes, "*" for the rest: "7:4321/15.*", "7:43*" for
// the net prefix 43.
std::string text_of(const AddressMask& m) {
  const FtnAddress& f = m.fixed;
  switch (m.fixed_fields) {
    case 0: return "*";
    case 1: return std::to_string(f.zone) + ":*";
    case 2: return std::to_string(f.zone) + ":" + std::to_string(f.net) + (m.net_prefix ? "*" : "/*");
    case 3: return std::to_string(f.zone) + ":" + std::to_string(f.net) + "/" + std::to_string(f.node) + ".*";
    default: return text_of(f);
  }
}

// A lone number is the node. A zone or net with no node behind it gets node 0, not MAIN's: "2:" is
// 2:4321/0.0, with only the net filled in. Reading ends at a character that cannot continue the
// address, so "7:4321/15,3" is node 15. Leading zeros do not count as overflow.
TEST(ParseAddress, CompletesFromMainAddress) {
  struct Case {
    const char* text;
    FtnAddress expected;
  };
  const Case cases[] = {
      {"7:4321/15", {7, 4321, 15, 0}},
      {"7:4321/15.2", {7, 4321, 15, 2}},
      {"15", {7, 4321, 15, 0}},
      {"/15", {7, 4321, 15, 0}},
      {"100/15", {7, 100, 15, 0}},
      {"8:15", {8, 4321, 15, 0}},
      {".2", {7, 4321, 10, 2}},
      {"15.2", {7, 4321, 15, 2}},
      {"7:4321/15x", {7, 4321, 15, 0}},
      {"7:4321/15,3", {7, 4321, 15, 0}},
      {"7:4321/15 .3", {7, 4321, 15, 0}},
      {"65535:65535/65535.65535", {65535, 65535, 65535, 65535}},
      {"00000000000000065535", {7, 4321, 65535, 0}},
      {"2:5020/15@fidonet", {2, 5020, 15, 0}},
      {"2:", {2, 4321, 0, 0}},
      {"2:5020/", {2, 5020, 0, 0}},
      {"2:5020/15.", {2, 5020, 15, 0}},
  };
  for (const Case& c : cases) {
    // Ones expose a field that the parser leaves unwritten: "15" has to come back with point 0,
    // not 1.
    FtnAddress out{1, 1, 1, 1};
    std::string before = c.text;
    ASSERT_EQ(parse_address(c.text, MAIN, out), ParseResult::ok) << c.text;
    EXPECT_EQ(text_of(out), text_of(c.expected)) << c.text;
    EXPECT_EQ(before, c.text);
  }
}

// A "*" or a surplus separator directly behind a number is refused, although other trailing text
// is ignored: "2:5020/15/3" fails here, while "7:4321/15 .3" passes in the table above.
TEST(ParseAddress, RefusesWhatIsNotOneAddress) {
  struct Case {
    const char* text;
    ParseResult expected;
  };
  const Case cases[] = {
      {"", ParseResult::not_address},
      {"x15", ParseResult::not_address},
      {"-1", ParseResult::not_address},
      {" 15", ParseResult::not_address},
      {"all", ParseResult::not_address},
      {"+1", ParseResult::not_address},
      // Numbers that do not fit 16 bits are no field value, not one wrapped round.
      {"70000", ParseResult::too_large},
      {"65536", ParseResult::too_large},
      {"65536:5020/15", ParseResult::too_large},
      {"2:65536/15", ParseResult::too_large},
      {"2:5020/15.65536", ParseResult::too_large},
      {"123456789012", ParseResult::too_large},
      // Wildcards and further separators: not one node.
      {"*", ParseResult::not_single},
      {"2:5020/*", ParseResult::not_single},
      {"15*", ParseResult::not_single},
      {"2:5020/16.1.2", ParseResult::not_single},
      {"1:2:3/4", ParseResult::not_single},
      {"2:5020/15/3", ParseResult::not_single},
  };
  for (const Case& c : cases) {
    FtnAddress out;
    EXPECT_EQ(parse_address(c.text, MAIN, out), c.expected) << '"' << c.text << '"';
    // The verdict does not depend on the main address, so it can come before the load.
    EXPECT_EQ(parse_address(c.text, zero_address, out), c.expected) << '"' << c.text << '"';
  }
}

// Fields behind the first "*" are dropped. Directly behind a net number below 100 it makes a
// prefix, so "43*" gives 7:43*, but behind a node or point number it widens nothing: "7:4321/15*"
// is still 7:4321/15.0.
TEST(ParseMask, CompletesAndWidens) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"*", "*"},
      {"*:4321/15", "*"},
      {"7:*", "7:*"},
      {"7:4321/*", "7:4321/*"},
      {"4321/*", "7:4321/*"},
      {"/*", "7:4321/*"},
      {"7:4321/15", "7:4321/15.0"},
      {"7:4321/15.*", "7:4321/15.*"},
      {"7:4321/15.2", "7:4321/15.2"},
      {"15", "7:4321/15.0"},
      {".*", "7:4321/10.*"},
      {"8:15", "8:4321/15.0"},
      {"7:4321/15*", "7:4321/15.0"},
      {"43*", "7:43*"},
      {"7:4*", "7:4*"},
      {"99*", "7:99*"},
      {"0*", "7:0*"},
      {"7:4321/15.2*", "7:4321/15.2"},
      {"7:4321/15 *", "7:4321/15.0"},
      // FastEcho's reserved values: 65535 matches anything from its field on,
      // a node of 65534 behind a net below 100 is that net prefix.
      {"7:65535/15", "7:*"},
      {"65535:65535/65535.65535", "*"},
      {"65535:4321/15", "*"},
      {"7:4321/65535", "7:4321/*"},
      {"7:4321/15.65535", "7:4321/15.*"},
      {"7:65535/65534", "7:*"},
      {"7:50/65534", "7:50*"},
      {"7:50/65534.3", "7:50*"},
      {"7:99/65534", "7:99*"},
      {"7:100/65534", "7:100/65534.0"},
      {"7:4321/65534", "7:4321/65534.0"},
      {".5", "7:4321/10.5"},
      {"15.*:3", "7:4321/15.*"},
      // Behind the first "*" nothing is read, so nothing there is too large.
      {"2:*/70000", "2:*"},
  };
  for (const Case& c : cases) {
    AddressMask out;
    ASSERT_EQ(parse_mask(c.text, MAIN, out), ParseResult::ok) << c.text;
    EXPECT_EQ(text_of(out), c.expected) << c.text;
  }
}

TEST(ParseMask, RefusesTextThatIsNoMask) {
  for (const char* text : {"432*", "100*", "7:4321*", "", "abc", "-1", " *", "all"}) {
    AddressMask out;
    EXPECT_EQ(parse_mask(text, MAIN, out), ParseResult::not_address) << '"' << text << '"';
  }
  // Two of these would look valid if cut to 16 bits: 65579 would become 43, a legal prefix, and
  // 131071 would become 65535, the value that matches anything.
  for (const char* text : {"70000/1", "65579*", "2:5020/15.70000", "131071", "65536:*"}) {
    AddressMask out;
    EXPECT_EQ(parse_mask(text, MAIN, out), ParseResult::too_large) << '"' << text << '"';
    EXPECT_EQ(parse_mask(text, zero_address, out), ParseResult::too_large) << '"' << text << '"';
  }
}

// Net prefixes are compared by decimal digits, not by range: 43* takes 43, 439, 4321 and 43999 but
// not 1430. With the one-digit prefix 7:4*, net 4 matches while 40 and 400 do not.
TEST(AddressMatches, FollowsTheMaskFields) {
  struct Case {
    const char* mask;
    FtnAddress address;
    int expected;
  };
  const Case cases[] = {
      {"7:4321/15", {7, 4321, 15, 0}, 1},
      {"7:4321/15", {7, 4321, 15, 1}, 0},
      {"7:4321/15", {7, 4321, 16, 0}, 0},
      {"7:4321/15", {7, 4322, 15, 0}, 0},
      {"7:4321/15", {8, 4321, 15, 0}, 0},
      {"7:4321/15.*", {7, 4321, 15, 0}, 1},
      {"7:4321/15.*", {7, 4321, 15, 9}, 1},
      {"7:4321/15.2", {7, 4321, 15, 2}, 1},
      {"7:4321/15.2", {7, 4321, 15, 3}, 0},
      {"43*", {7, 43, 1, 0}, 1},
      {"43*", {7, 439, 1, 0}, 1},
      {"43*", {7, 4321, 1, 0}, 1},
      {"43*", {7, 43999, 1, 0}, 1},
      {"43*", {7, 4, 1, 0}, 0},
      {"43*", {7, 44, 1, 0}, 0},
      {"43*", {7, 1430, 1, 0}, 0},
      {"43*", {8, 4321, 1, 0}, 0},
      {"7:4*", {7, 4, 1, 0}, 1},
      {"7:4*", {7, 40, 1, 0}, 0},
      {"7:4*", {7, 400, 1, 0}, 0},
      {"7:65535/15", {7, 1, 2, 3}, 1},
      {"7:65535/15", {7, 65535, 15, 0}, 1},
      {"7:65535/15", {8, 4321, 15, 0}, 0},
      {"7:65535/65535.65535", {7, 1, 2, 3}, 1},
      {"7:4321/15.65535", {7, 4321, 15, 9}, 1},
      {"7:4321/15.65535", {7, 4321, 16, 0}, 0},
      {"7:50/65534", {7, 5020, 1, 0}, 1},
      {"7:50/65534", {7, 50, 65534, 0}, 1},
      {"7:50/65534", {7, 5, 1, 0}, 0},
      {"7:50/65534", {7, 5120, 1, 0}, 0},
      {"7:4321/65534", {7, 4321, 65534, 0}, 1},
      {"7:4321/65534", {7, 4321, 1, 0}, 0},
      {"7:*", {7, 1, 2, 3}, 1},
      {"*", {0, 0, 0, 0}, 1},
      {"*", {65535, 65535, 65535, 65535}, 1},
      {"4321/*", {7, 4321, 65535, 65535}, 1},
  };
  for (const Case& c : cases) {
    AddressMask mask;
    ASSERT_EQ(parse_mask(c.mask, MAIN, mask), ParseResult::ok) << c.mask;
    EXPECT_EQ(address_matches(c.address, mask), c.expected) << c.mask << " against " << text_of(c.address);
  }
}

TEST(FormatAddress, OmitsPointZero) {
  struct Case {
    FtnAddress address;
    const char* expected;
  };
  const Case cases[] = {
      {{7, 4321, 15, 0}, "7:4321/15"},
      {{7, 4321, 15, 2}, "7:4321/15.2"},
      {{0, 0, 0, 0}, "0:0/0"},
      {{65535, 65535, 65535, 65535}, "65535:65535/65535.65535"},
  };
  for (const Case& c : cases) {
    // The longest text, 65535:65535/65535.65535, needs 23 characters and a terminator. The
    // returned length leaves the terminator out.
    char buffer[ADDRESS_TEXT_SIZE];
    int length = format_address(c.address, buffer);
    EXPECT_STREQ(buffer, c.expected);
    EXPECT_EQ(length, static_cast<int>(std::string(c.expected).size()));
  }
}

TEST(AddressBytes, LittleEndianInFieldOrder) {
  // Two bytes per field, low byte first, in the order zone, net, node, point: 0x9C, 0x13 is
  // 0x139C, or 5020, and 0x34, 0x12 is 0x1234, or 4660.
  const uint8_t bytes[ADDRESS_BYTES] = {0x02, 0x00, 0x9C, 0x13, 0x0F, 0x00, 0x34, 0x12};
  FtnAddress a = read_address(bytes);
  EXPECT_EQ(text_of(a), "2:5020/15.4660");
  // One byte longer than an address: the 0xAA put there must survive, which shows that
  // write_address stops after ADDRESS_BYTES.
  uint8_t out[ADDRESS_BYTES + 1] = {};
  out[ADDRESS_BYTES] = 0xAA;
  write_address(out, a);
  EXPECT_EQ(std::memcmp(out, bytes, ADDRESS_BYTES), 0);
  EXPECT_EQ(out[ADDRESS_BYTES], 0xAA);
}

}  // namespace
