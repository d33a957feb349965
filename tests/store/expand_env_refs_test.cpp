// $[NAME] references in FastEcho's semaphore directory.
#include "store/busy_semaphore.h"

#include "store/path_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using pathtest::ScopedEnv;

namespace {

TEST(ExpandEnvRefs, Table) {
  // The variables every case sees; TVK_UNSET is never set.
  std::vector<std::unique_ptr<ScopedEnv>> env;
  const std::pair<const char*, const char*> vars[] = {
      {"TVK_A", "x"},
      {"TVK_FEDIR", "D:\\FE"},
      {"TVK_LONG", "D:\\A\\VERY\\LONG\\DIRECTORY"},
      {"TVK_S", "S"},
      {"TVK_SAME", "abcdefghijk"},  // as long as "$[TVK_SAME]"
      {"TVK_REF", "$[TVK_A]"},
      {"TVK_OPEN", "$["},
      {"TVK_CLOSE", "]"},
      {"TVK_EMPTY", ""},
  };
  for (const auto& [name, value] : vars) env.push_back(std::make_unique<ScopedEnv>(name, value));
  env.push_back(std::make_unique<ScopedEnv>("TVK_UNSET", std::nullopt));

  struct Case {
    const char* text;
    const char* expected;
  } const cases[] = {
      {"", ""},
      {"C:\\FE\\SEM", "C:\\FE\\SEM"},
      {"$[TVK_FEDIR]\\SEM", "D:\\FE\\SEM"},
      {"$[TVK_UNSET]\\SEM", "\\SEM"},
      {"$[TVK_A]$[TVK_UNSET]", "x"},
      {"$[TVK_UNSET]$[TVK_A]", "x"},  // the text moved into the gap is scanned
      {"$[TVK_A]$[TVK_A]$[TVK_A]", "xxx"},
      // No closing bracket: the rest stays, also behind expanded references.
      {"$[TVK_A", "$[TVK_A"},
      {"$[TVK_A]\\$[TVK_A", "x\\$[TVK_A"},
      {"$[", "$["},
      // The name runs to the first "]", whatever it holds.
      {"$[TVK_A$[TVK_B]x", "x"},
      {"$[TVK_A]]", "x]"},
      {"]$[TVK_A]", "]x"},
      {"$[]\\SEM", "\\SEM"},
      {"$$[TVK_A]", "$x"},
      // After a removal the scan begins where the reference began, so a "$"
      // before it does not pair with the "[" that moves up.
      {"$$[TVK_UNSET][TVK_A]", "$[TVK_A]"},
      // A value is never scanned for references, nor paired with what follows.
      {"$[TVK_REF]", "$[TVK_A]"},
      {"$[TVK_OPEN]TVK_A]", "$[TVK_A]"},
      {"$[TVK_CLOSE]$[TVK_A]", "]x"},
      // Values longer, shorter and of the reference's own length.
      {"$[TVK_LONG]\\SEM\\", "D:\\A\\VERY\\LONG\\DIRECTORY\\SEM\\"},
      {"C:\\$[TVK_S]\\SEM", "C:\\S\\SEM"},
      {"<$[TVK_SAME]>", "<abcdefghijk>"},
      {"$[TVK_SAME]$[TVK_SAME]", "abcdefghijkabcdefghijk"},
      {"a$[TVK_EMPTY]b", "ab"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    expand_env_refs(text);
    EXPECT_EQ(text, c.expected) << "text: " << c.text;
  }
}

}  // namespace
