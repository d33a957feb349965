/*
 * Checks the mapping between group characters and the indexes 0 to 31, and the four-byte sets
 * built from them. A to Z are 0 to 25 and 1 to 6 are 26 to 31, while the digit 0 is a second name
 * for Z. In a set, group 0 is the top bit of the first byte and group 31 the lowest bit of the
 * last.
 */
#include "addr/groups.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Only capitals count here, although parse_groups takes small letters too. 0xC1 is 'A' with the
// high bit set and must not pass for it.
TEST(GroupIndex, LettersAndDigits) {
  struct Case {
    char c;
    int expected;
  };
  const Case cases[] = {
      {'A', 0},  {'Z', 25}, {'1', 26}, {'6', 31}, {'0', 25},
      {'7', GROUP_INVALID}, {'9', GROUP_INVALID}, {'a', GROUP_INVALID}, {'z', GROUP_INVALID},
      {'!', GROUP_INVALID}, {'@', GROUP_INVALID}, {'[', GROUP_INVALID}, {' ', GROUP_INVALID},
      {'\0', GROUP_INVALID}, {static_cast<char>(0xC1), GROUP_INVALID},
  };
  for (const Case& c : cases) EXPECT_EQ(group_index(c.c), c.expected) << static_cast<int>(c.c);
}

TEST(GroupLetter, RoundTripsEveryGroup) {
  EXPECT_EQ(group_letter(0), 'A');
  EXPECT_EQ(group_letter(25), 'Z');
  EXPECT_EQ(group_letter(26), '1');
  EXPECT_EQ(group_letter(31), '6');
  for (int i = 0; i < GROUP_COUNT; ++i) EXPECT_EQ(group_index(group_letter(i)), i) << i;
}

// A list with a character that names no group is refused whole, after the
// warning for the first such character.
TEST(ParseGroups, BytesAndRefusals) {
  struct Case {
    const char* text;
    std::optional<GroupSet> expected;
    const char* warnings;
  };
  // "AbZ" sets bits 0, 1 and 25: 0x80 and 0x40 in byte 0, then 0x40 in byte 3. A repeated letter
  // changes nothing.
  const Case cases[] = {
      {"AbZ", {{0xC0, 0x00, 0x00, 0x40}}, ""},
      {"16", {{0x00, 0x00, 0x00, 0x21}}, ""},
      {"", {{0x00, 0x00, 0x00, 0x00}}, ""},
      {"a7x!", std::nullopt, "Incorrect group 7 ignored\n"},
      {"x!", std::nullopt, "Incorrect group ! ignored\n"},
      {"0", {{0x00, 0x00, 0x00, 0x40}}, ""},
      {"AA", {{0x80, 0x00, 0x00, 0x00}}, ""},
      {"HIPQXY", {{0x01, 0x81, 0x81, 0x80}}, ""},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ123456", {{0xFF, 0xFF, 0xFF, 0xFF}}, ""},
      {"A B", std::nullopt, "Incorrect group   ignored\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    const std::optional<GroupSet> set = parse_groups(c.text);
    std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(set == c.expected) << c.text;
    EXPECT_EQ(warnings, c.warnings) << c.text;
  }
}

TEST(GroupSet, MembershipAndAll) {
  GroupSet set;
  group_add(set, 0);
  group_add(set, 31);
  EXPECT_TRUE(group_in(set, 0));
  EXPECT_TRUE(group_in(set, 31));
  EXPECT_FALSE(group_in(set, 1));
  // GROUP_INVALID and the first index past the end are in no set, so a result of group_index can
  // be passed on unchecked.
  EXPECT_FALSE(group_in(set, GROUP_INVALID));
  EXPECT_FALSE(group_in(set, GROUP_COUNT));
  GroupSet all = all_groups();
  for (int i = 0; i < GROUP_COUNT; ++i) EXPECT_TRUE(group_in(all, i)) << i;
  EXPECT_TRUE(all == parse_groups("ABCDEFGHIJKLMNOPQRSTUVWXYZ123456").value());
}

}  // namespace
