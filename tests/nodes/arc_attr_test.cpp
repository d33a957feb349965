/*
 * Checks that parse_arc_attr turns a string of letters into an attribute and a direct flag, in
 * upper or lower case, and refuses a text with a foreign character.
 */
#include "nodes/arc_attr.h"

#include "store/node_layout.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseArcAttr, Letters) {
  struct Case {
    const char* text;
    int result;
    int attribute;  // checked only when result is 0
    int direct;
  };
  // The last of C, H and N wins: CHN gives ARC_NONE, NHC gives ARC_CRASH. D sets direct only.
  const Case cases[] = {
      {"c", 0, ARC_CRASH, 0},
      {"C", 0, ARC_CRASH, 0},
      {"HD", 0, ARC_HOLD, 1},
      {"dh", 0, ARC_HOLD, 1},
      {"d", 0, ARC_NONE, 1},
      {"CHN", 0, ARC_NONE, 0},
      {"NHC", 0, ARC_CRASH, 0},
      {"N", 0, ARC_NONE, 0},
      {"", 0, ARC_NONE, 0},
      {"DD", 0, ARC_NONE, 1},
      {"CX", 1, 0, 0},
      {"x", 1, 0, 0},
      {"C D", 1, 0, 0},
      {"-", 1, 0, 0},
  };
  for (const Case& c : cases) {
    int attribute = 7;
    int direct = 7;
    EXPECT_EQ(parse_arc_attr(c.text, attribute, direct), c.result) << c.text;
    if (c.result == 0) {
      EXPECT_EQ(attribute, c.attribute) << c.text;
      EXPECT_EQ(direct, c.direct) << c.text;
    }
  }
}

}  // namespace
