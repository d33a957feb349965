#include "nodes/arc_attr.h"

#include "base/ascii.h"
#include "store/node_layout.h"

int parse_arc_attr(const char* text, int& attribute, int& direct) {
  attribute = ARC_NONE;
  direct = 0;
  int result = 0;
  // A wrong letter does not stop the walk: the letters behind it are still
  // taken, but the caller sees the failure and stores nothing.
  for (; *text != '\0'; ++text) {
    switch (ascii_upper(*text)) {
      case 'C': attribute = ARC_CRASH; break;
      case 'H': attribute = ARC_HOLD; break;
      case 'N': attribute = ARC_NONE; break;
      case 'D': direct = 1; break;
      default: result = 1; break;
    }
  }
  return result;
}
