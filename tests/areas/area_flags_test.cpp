// The flag letters of charea: the strings read into steps, and their effect on one area record.
#include "areas/area_flags.h"

#include "store/area_layout.h"
#include "store/layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// Feeds each row's flag strings to parse_area_flags and, when steps come back, lets
// apply_area_flags run them on one raw record. A row holds the three bytes that letters can reach,
// before and after, plus the expected `changed` and the expected stderr text. Where `refusal` is
// set the parse must return nothing, so that row's after values are not compared. The second test
// covers what the table leaves out: a `changed` that is already true on entry.
struct Case {
  const char* what;
  // Each element stands for one command argument. The split matters because a waiting '!' or G
  // carries over: {"!", "M"} clears 0x20 just as {"!M"} does.
  std::vector<const char*> flags;
  // Groups count from zero: A is 0, Z is 25, and the digits 1 to 6 are 26 to 31. G0 gives 25, the
  // same as Z.
  uint8_t flags_before, flags2_before, group_before;
  uint8_t flags_after, flags2_after, group_after;
  // True when some step altered a byte as it ran, even if a later step undid it: M!M on 0x00 goes
  // to 0x20 and back to 0x00, and still counts as a change.
  bool changed;
  std::string refusal;  // the check's one warning; the strings are then not applied
};

// AutoAdd (0x01) and the unlisted bits 0x40, 0x80 of area_flags, and 0x01,
// 0x02, 0x10 to 0x80 of area_flags2, are never touched by any letter.
const Case CASES[] = {
    {"plain M sets", {"M"}, 0x00, 0x00, 0, 0x20, 0x00, 0, true, ""},
    {"negated M clears", {"!M"}, 0x20, 0x00, 0, 0x00, 0x00, 0, true, ""},
    {"M on a mandatory area", {"M"}, 0x20, 0x00, 0, 0x20, 0x00, 0, false, ""},
    {"!M on a clear bit", {"!M"}, 0x00, 0x00, 0, 0x00, 0x00, 0, false, ""},
    {"M!M from clear", {"M!M"}, 0x00, 0x00, 0, 0x00, 0x00, 0, true, ""},
    {"M!M from set", {"M!M"}, 0x20, 0x00, 0, 0x00, 0x00, 0, true, ""},
    {"each letter's bit", {"S"}, 0x00, 0x00, 0, 0x10, 0x00, 0, true, ""},
    {"T", {"T"}, 0x00, 0x00, 0, 0x02, 0x00, 0, true, ""},
    {"C", {"C"}, 0x00, 0x00, 0, 0x04, 0x00, 0, true, ""},
    {"P", {"P"}, 0x00, 0x00, 0, 0x08, 0x00, 0, true, ""},
    {"H", {"H"}, 0x00, 0x00, 0, 0x00, 0x04, 0, true, ""},
    {"P on a passive area", {"P"}, 0x08, 0x00, 0, 0x08, 0x00, 0, false, ""},
    {"plain R clears the remote bit", {"R"}, 0x00, 0x08, 0, 0x00, 0x00, 0, true, ""},
    {"plain R with the bit clear", {"R"}, 0x00, 0x00, 0, 0x00, 0x00, 0, false, ""},
    {"!R sets the remote bit", {"!R"}, 0x00, 0x00, 0, 0x00, 0x08, 0, true, ""},
    {"!R with the bit set", {"!R"}, 0x00, 0x08, 0, 0x00, 0x08, 0, false, ""},
    {"lower case", {"mstcph"}, 0x00, 0x00, 0, 0x3E, 0x04, 0, true, ""},
    {"other bits kept when setting", {"MSTCPH!R"}, 0xC1, 0xF3, 0, 0xFF, 0xFF, 0, true, ""},
    {"other bits kept when clearing", {"!M!S!T!C!P!HR"}, 0xFF, 0xFF, 0, 0xC1, 0xF3, 0, true, ""},
    {"letters in one string", {"MS"}, 0x00, 0x00, 0, 0x30, 0x00, 0, true, ""},
    {"letters with a blank", {"M S"}, 0x00, 0x00, 0, 0x30, 0x00, 0, true, ""},
    {"letters with a tab", {"M\tS"}, 0x00, 0x00, 0, 0x30, 0x00, 0, true, ""},
    {"letters in two strings", {"M", "S"}, 0x00, 0x00, 0, 0x30, 0x00, 0, true, ""},
    {"! applies to one letter only", {"!MS"}, 0x20, 0x00, 0, 0x10, 0x00, 0, true, ""},
    {"! ... blank ... letter", {"! M"}, 0x20, 0x00, 0, 0x00, 0x00, 0, true, ""},
    {"! carried to the next string", {"!", "M"}, 0x20, 0x00, 0, 0x00, 0x00, 0, true, ""},
    {"empty strings skipped, ! still carried", {"!", "", "M"}, 0x20, 0x00, 0, 0x00, 0x00, 0, true, ""},
    {"doubled !", {"!!M"}, 0x20, 0x00, 0, 0x20, 0x00, 0, false, "Extra '!' ignored\n"},
    {"tripled ! is refused at the second", {"!!!M"}, 0x20, 0x00, 0, 0x20, 0x00, 0, false, "Extra '!' ignored\n"},
    {"doubled ! across strings", {"!", "!M"}, 0x20, 0x00, 0, 0x20, 0x00, 0, false, "Extra '!' ignored\n"},
    {"! at the very end", {"M!"}, 0x00, 0x00, 0, 0x20, 0x00, 0, true, ""},
    {"! alone", {"!"}, 0x20, 0x00, 0, 0x20, 0x00, 0, false, ""},
    {"GB", {"GB"}, 0x00, 0x00, 0, 0x00, 0x00, 1, true, ""},
    {"Gb", {"Gb"}, 0x00, 0x00, 0, 0x00, 0x00, 1, true, ""},
    {"g lower case", {"gz"}, 0x00, 0x00, 0, 0x00, 0x00, 25, true, ""},
    {"G 1 with a blank", {"G 1"}, 0x00, 0x00, 0, 0x00, 0x00, 26, true, ""},
    {"G6", {"G6"}, 0x00, 0x00, 0, 0x00, 0x00, 31, true, ""},
    {"G0 is Z", {"G0"}, 0x00, 0x00, 3, 0x00, 0x00, 25, true, ""},
    {"G carried to the next string", {"G", "C"}, 0x00, 0x00, 0, 0x00, 0x00, 2, true, ""},
    {"the same group", {"GA"}, 0x00, 0x00, 0, 0x00, 0x00, 0, false, ""},
    {"G7", {"G7"}, 0x00, 0x00, 4, 0x00, 0x00, 4, false, "Incorrect group 7 ignored\n"},
    {"G followed by !", {"G!M"}, 0x00, 0x00, 4, 0x00, 0x00, 4, false, "Incorrect group ! ignored\n"},
    {"letter after G is the group", {"GM"}, 0x00, 0x00, 0, 0x00, 0x00, 12, true, ""},
    {"G at the very end", {"MG"}, 0x00, 0x00, 4, 0x20, 0x00, 4, true, ""},
    {"! before G forgotten", {"!GB", "M"}, 0x00, 0x00, 0, 0x20, 0x00, 1, true, ""},
    {"!G then letter is on", {"!G", "B", "M"}, 0x00, 0x00, 0, 0x20, 0x00, 1, true, ""},
    {"unknown letter", {"X"}, 0x00, 0x00, 0, 0x00, 0x00, 0, false, "Unknown group flag 'X' ignored\n"},
    {"unknown lower-case letter", {"x"}, 0x00, 0x00, 0, 0x00, 0x00, 0, false,
     "Unknown group flag 'X' ignored\n"},
    {"unknown letter after !", {"!XM"}, 0x00, 0x00, 0, 0x00, 0x00, 0, false, "Unknown group flag 'X' ignored\n"},
    {"AutoAdd has no letter", {"A"}, 0x00, 0x00, 0, 0x00, 0x00, 0, false, "Unknown group flag 'A' ignored\n"},
    {"only the first bad letter is named", {"S", "Q7!!S", "G9H"}, 0x00, 0x00, 0, 0x00, 0x00, 0, false,
     "Unknown group flag 'Q' ignored\n"},
    {"a bad group in a later string", {"MS", "G9H"}, 0x00, 0x00, 0, 0x00, 0x00, 0, false,
     "Incorrect group 9 ignored\n"},
    {"no flag strings", {}, 0x2A, 0x0C, 5, 0x2A, 0x0C, 5, false, ""},
};

TEST(AreaFlags, Table) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> record(AREA_RECORD_SIZE);
    // A pattern that varies with the position (0x5A, 0x5B, 0x58, ...) makes a stray write
    // elsewhere in the record show up in the final comparison, which an all-zero record could
    // hide.
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(0x5A ^ i);
    record[AREA_FLAGS] = c.flags_before;
    record[AREA_FLAGS2] = c.flags2_before;
    record[AREA_GROUP] = c.group_before;
    // Copied after the before values are in place, so the two records can differ in the three flag
    // and group bytes alone.
    std::vector<uint8_t> expected = record;
    expected[AREA_FLAGS] = c.flags_after;
    expected[AREA_FLAGS2] = c.flags2_after;
    expected[AREA_GROUP] = c.group_after;

    // Only the parse runs under the capture, since the warning belongs to reading the strings and
    // not to applying them.
    testing::internal::CaptureStderr();
    // The row without strings passes a count of 0, where data() may be null. It must still give a
    // value, because having nothing to do is not a refusal.
    const std::optional<std::vector<FlagStep>> steps = parse_area_flags(static_cast<int>(c.flags.size()), c.flags.data());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.refusal);
    // Holds in both directions: a warning without a refusal fails here, and so does a refusal
    // without a warning.
    EXPECT_EQ(steps.has_value(), c.refusal.empty());
    // EXPECT_EQ does not end the test, so without this a refused row would go on to dereference an
    // empty optional.
    if (!steps) continue;
    // Starts false for each row, so a true can only come from this row's steps.
    bool changed = false;
    apply_area_flags(record.data(), *steps, changed);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(record, expected);
  }
}

// The caller's flag collects the result over several records: it is only ever set.
TEST(AreaFlags, ChangedIsNeverCleared) {
  // With M's bit already clear, "!M" has nothing to alter; the table's row for that case leaves
  // `changed` false. A true at the end is therefore the caller's own value, kept.
  std::vector<uint8_t> record(AREA_RECORD_SIZE, 0);
  const char* flags[] = {"!M"};
  bool changed = true;
  // value() throws if the string was refused, so the test can't pass without steps to apply.
  apply_area_flags(record.data(), parse_area_flags(1, flags).value(), changed);
  EXPECT_TRUE(changed);
}

}  // namespace
