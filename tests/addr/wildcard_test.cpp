/*
 * Checks wildcard_matches, where "*" stands for any run of characters, even none, and "?" for
 * exactly one. Letter case is ignored, the whole name has to match, and brackets stand for
 * themselves.
 */
#include "addr/wildcard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* pattern;
  const char* name;
  int expected;  // 0 = matches, 1 = does not
};

// "*AB" against "AAB" needs a second try: a star that takes nothing matches the first A, then
// meets A instead of B, so it has to take one character.
TEST(NameMatches, WildcardTable) {
  const Case cases[] = {
      {"*", "", 0},
      {"*", "ANY.NAME", 0},
      {"**", "", 0},
      {"ABC", "abc", 0},
      {"ABC", "ABC", 0},
      {"abc", "ABC", 0},
      {"ABC", "ABCD", 1},
      {"ABC", "AB", 1},
      {"A?C", "ABC", 0},
      {"A?C", "AC", 1},
      {"A?C", "ABBC", 1},
      {"A*", "A", 0},
      {"A*", "apple", 0},
      {"A*", "BA", 1},
      {"*X*", "X", 0},
      {"*X*", "abxcd", 0},
      {"*X*", "abcd", 1},
      {"A*B*C", "AXXBXXC", 0},
      {"A*B*C", "AXBXCX", 1},
      {"A*B*C", "ABC", 0},
      {"A*B*C", "ABCBC", 0},
      {"?", "", 1},
      {"?", "A", 0},
      {"?", "AB", 1},
      {"", "", 0},
      {"", "A", 1},
      {"*.LOCAL", "FIDO.LOCAL", 0},
      {"*.LOCAL", "FIDO.LOCALX", 1},
      {"*AB", "AAB", 0},
      {"*AB", "ABAB", 0},
      {"*AB", "ABA", 1},
      {"*?", "", 1},
      {"*?", "Z", 0},
      {"R50.*", "R50.SYSOP", 0},
      {"R50.*", "R5.SYSOP", 1},
      {"[A]", "[a]", 0},
      {"[A]", "A", 1},
      {"A*?*C", "AC", 1},
      {"A*?*C", "ABC", 0},
  };
  for (const Case& c : cases) {
    // The call takes the name first, while the table lists the pattern first.
    EXPECT_EQ(wildcard_matches(c.name, c.pattern), c.expected == 0) << "pattern " << c.pattern << " name " << c.name;
  }
}

TEST(NameMatches, LongNamesAndPatterns) {
  // With the B the name has 201 characters, so 201 question marks match and 202 do not.
  std::string name(200, 'A');
  name += 'B';
  EXPECT_TRUE(wildcard_matches(name, "*B"));
  EXPECT_TRUE(wildcard_matches(name, "*A*A*A*B"));
  EXPECT_FALSE(wildcard_matches(name, "*C"));
  EXPECT_TRUE(wildcard_matches(name, std::string(201, '?')));
  EXPECT_FALSE(wildcard_matches(name, std::string(202, '?')));
}

}  // namespace
