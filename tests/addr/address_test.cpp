#include "addr/address.h"

#include "base/message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr FtnAddress MAIN{7, 4321, 10, 0};
constexpr uint16_t ANY = MASK_ANY;
constexpr uint16_t PREFIX = MASK_NET_PREFIX;

std::string text_of(const FtnAddress& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) + "." +
         std::to_string(a.point);
}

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
      {"*", {7, 4321, 0, 0}},
      {"70000", {7, 4321, 4464, 0}},
      {"65536:65537/655360.65535", {0, 1, 0, 65535}},
      {"123456789012", {7, 4321, 6676, 0}},
      {"2:", {2, 4321, 0, 0}},
      {"2:5020/", {2, 5020, 0, 0}},
      {"2:5020/15.", {2, 5020, 15, 0}},
      {"1:2:3/4", {1, 2, 4, 0}},
      {"2:5020/15/3", {2, 5020, 15, 0}},
      {"2:5020/15.1.2", {2, 5020, 15, 1}},
  };
  for (const Case& c : cases) {
    FtnAddress out{1, 1, 1, 1};
    std::string before = c.text;
    ASSERT_EQ(parse_address(c.text, MAIN, out), 0) << c.text;
    EXPECT_EQ(text_of(out), text_of(c.expected)) << c.text;
    EXPECT_EQ(before, c.text);
  }
}

TEST(ParseAddress, RejectsTextThatIsNoAddress) {
  for (const char* text : {"", "x15", "-1", " 15", "all", "+1"}) {
    FtnAddress out;
    EXPECT_EQ(parse_address(text, MAIN, out), 1) << '"' << text << '"';
  }
}

TEST(ParseMask, CompletesAndWidens) {
  struct Case {
    const char* text;
    AddressMask expected;
  };
  const Case cases[] = {
      {"*", {ANY, ANY, ANY, ANY}},
      {"*:4321/15", {ANY, ANY, ANY, ANY}},
      {"7:*", {7, ANY, ANY, ANY}},
      {"7:4321/*", {7, 4321, ANY, ANY}},
      {"4321/*", {7, 4321, ANY, ANY}},
      {"/*", {7, 4321, ANY, ANY}},
      {"7:4321/15", {7, 4321, 15, 0}},
      {"7:4321/15.*", {7, 4321, 15, ANY}},
      {"7:4321/15.2", {7, 4321, 15, 2}},
      {"15", {7, 4321, 15, 0}},
      {".*", {7, 4321, 10, ANY}},
      {"8:15", {8, 4321, 15, 0}},
      {"7:4321/15*", {7, 4321, 15, 0}},
      {"43*", {7, 43, PREFIX, ANY}},
      {"7:4*", {7, 4, PREFIX, ANY}},
      {"99*", {7, 99, PREFIX, ANY}},
      {"0*", {7, 0, PREFIX, ANY}},
      {"7:4321/15.2*", {7, 4321, 15, 2}},
      {"7:4321/15 *", {7, 4321, 15, 0}},
      {"7:65535/15", {7, ANY, 15, 0}},
      {"70000/1", {7, 4464, 1, 0}},
      {"65579*", {7, 43, PREFIX, ANY}},  // the prefix test sees the net modulo 65536
      {"2:5020/15.70000", {2, 5020, 15, 4464}},
      {".5", {7, 4321, 10, 5}},
      {"15.*:3", {7, 4321, 15, ANY}},
  };
  for (const Case& c : cases) {
    AddressMask out{1, 1, 1, 1};
    ASSERT_EQ(parse_mask(c.text, MAIN, out), 0) << c.text;
    EXPECT_EQ(text_of(out), text_of(c.expected)) << c.text;
  }
}

TEST(ParseMask, RejectsTextThatIsNoMask) {
  for (const char* text : {"432*", "100*", "7:4321*", "", "abc", "-1", " *", "all"}) {
    AddressMask out;
    EXPECT_EQ(parse_mask(text, MAIN, out), 1) << '"' << text << '"';
  }
}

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
      {"7:65535/15", {8, 4321, 15, 0}, 0},
      {"7:50/65534", {7, 5020, 1, 0}, 1},
      {"7:50/65534", {7, 5, 1, 0}, 0},
      {"7:*", {7, 1, 2, 3}, 1},
      {"*", {0, 0, 0, 0}, 1},
      {"*", {65535, 65535, 65535, 65535}, 1},
      {"4321/*", {7, 4321, 65535, 65535}, 1},
  };
  for (const Case& c : cases) {
    AddressMask mask;
    ASSERT_EQ(parse_mask(c.mask, MAIN, mask), 0) << c.mask;
    EXPECT_EQ(address_matches(c.address, mask), c.expected) << c.mask << " against " << text_of(c.address);
  }
}

TEST(AddressMatches, PlainAddressAsMask) {
  // A net of 100 or more with node 65534 is an ordinary node, not a prefix.
  const FtnAddress node{7, 4321, 65534, 0};
  EXPECT_EQ(address_matches(node, node), 1);
  EXPECT_EQ(address_matches(FtnAddress{7, 4321, 65533, 0}, node), 0);
  const FtnAddress point{2, 5020, 15, 3};
  EXPECT_EQ(address_matches(point, point), 1);
  EXPECT_EQ(address_matches(FtnAddress{2, 5020, 15, 0}, point), 0);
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
    char buffer[ADDRESS_TEXT_SIZE];
    int length = format_address(c.address, buffer);
    EXPECT_STREQ(buffer, c.expected);
    EXPECT_EQ(length, static_cast<int>(std::string(c.expected).size()));
  }
}

TEST(PrintAddress, WritesWithoutNewline) {
  testing::internal::CaptureStdout();
  print_address(FtnAddress{7, 4321, 15, 0});
  print_address(FtnAddress{7, 4321, 15, 2});
  flush_output();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "7:4321/157:4321/15.2");
}

TEST(AddressBytes, LittleEndianInFieldOrder) {
  const uint8_t bytes[ADDRESS_BYTES] = {0x02, 0x00, 0x9C, 0x13, 0x0F, 0x00, 0x34, 0x12};
  FtnAddress a = read_address(bytes);
  EXPECT_EQ(text_of(a), "2:5020/15.4660");
  uint8_t out[ADDRESS_BYTES + 1] = {};
  out[ADDRESS_BYTES] = 0xAA;
  write_address(out, a);
  EXPECT_EQ(std::memcmp(out, bytes, ADDRESS_BYTES), 0);
  EXPECT_EQ(out[ADDRESS_BYTES], 0xAA);
}

}  // namespace
