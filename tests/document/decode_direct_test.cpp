// A record decoded straight from the reader's events against the same record
// decoded from its tree: where the straight decoding takes a record, the tree's
// finds no problem in it and gives the same bytes. The records as the dump
// writes them are taken; a table of changes that each stray, and some
// thousands of random changes, check that nothing is taken that the tree
// would decode otherwise or refuse.
#include "document/decode_direct.h"
#include "document/decode_record.h"
#include "document/json_reader.h"
#include "text/code_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The reader's events of one record, to the straight decoding.
class DirectEvents : public JsonEvents {
 public:
  DirectEvents(const RecordKind& kind, size_t size, uint8_t* out) : kind_(kind), size_(size), out_(out) {}
  bool closed = false;
  bool record = false;  // the text was an object
  // (Only a text that is an object is a record to decode.)
  void null() override { if (record) direct_.other_scalar(); }
  void boolean(bool) override { if (record) direct_.other_scalar(); }
  void integer(long long value) override { if (record) direct_.negative_number(value); }
  void unsigned_integer(unsigned long long value) override { if (record) direct_.unsigned_number(value); }
  void floating(double) override { if (record) direct_.other_scalar(); }
  void string(std::string_view value) override { if (record) direct_.string(value); }
  void key(std::string_view key) override { if (record) direct_.key(key); }
  void start_object() override { open(true); }
  void end_object() override { if (record) closed = direct_.close(); }
  void start_array() override { open(false); }
  void end_array() override { if (record) closed = direct_.close(); }
  bool decoded() const { return record && closed && direct_.decoded(); }

 private:
  void open(bool object) {
    if (!started_) {
      started_ = true;
      record = object;
      if (object) direct_.start(kind_, size_, out_);
    } else if (record) {
      direct_.open(object);
    }
  }
  const RecordKind& kind_;
  size_t size_;
  uint8_t* out_;
  DirectRecord direct_;
  bool started_ = false;
};

bool read_text(const std::string& text, JsonEvents& events) {
  bool given = false;
  std::string error;
  return read_json(
      [&](char* buffer, size_t size) -> int64_t {
        if (given) return 0;
        given = true;
        std::memcpy(buffer, text.data(), text.size());
        return static_cast<int64_t>(std::min(size, text.size()));
      },
      text.size() + 1, events, error);
}

struct Outcome {
  bool json = false;      // the text is JSON
  bool direct = false;    // the straight decoding took it
  bool agrees = true;     // and then the tree's decoding found no problem and the same bytes
};

Outcome decode_both(const RecordKind& kind, size_t size, const std::string& text) {
  Outcome outcome;
  std::vector<uint8_t> direct_bytes(size, 0);
  DirectEvents direct(kind, size, direct_bytes.data());
  if (!read_text(text, direct)) return outcome;
  outcome.json = true;
  outcome.direct = direct.decoded();
  if (!outcome.direct) return outcome;
  ValueTree tree;
  TreeEvents events(tree);
  read_text(text, events);
  Decoder decoder;
  std::vector<uint8_t> tree_bytes(size, 0);
  testing::internal::CaptureStderr();
  decode_record(kind, tree.root(), size, "record", decoder, tree_bytes.data());
  testing::internal::GetCapturedStderr();
  outcome.agrees = decoder.problems.count() == 0 && tree_bytes == direct_bytes;
  return outcome;
}

// A node record of 95 + 4 bytes (32 area bits) and an area, as the dump writes
// them.
constexpr size_t NODE_SIZE = 99;
const std::string NODE =
    R"({"address":"2:5020/1.0","arc_dest":"0:0/0.0","aka":1,"flags":["passive"],"mail":["hold","direct"],)"
    R"("packer":3,"pkt_password":"SECRET","password":"","level":70,"groups":"ABZ6","arc_size":512,)"
    R"("sysop":"Ivan Petrov","areas":[0,5,31],"unnamed":{"17":"c0ffee","52":"01","94":"ff"}})";
const std::string AREA =
    R"({"name":"R50.SYSOP","board":0,"number":2,"read_security":10,"write_security":20,"aka":0,)"
    R"("group":"A","type":"echomail","storage":"JAM","flags":["cpd","hidden"],"days":-1,"messages":32767,)"
    R"("recv_days":0,"path":"C:\\FE\\R50","description":"Sysops \u00e4","unnamed":{"100":"0102","189":"7f"}})";

void replace(std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

TEST(DecodeDirect, RecordsAsTheDumpWritesThemAreTaken) {
  ASSERT_EQ(utf8_round_trip_ready(), 0);
  for (const auto& [kind, size, text] : {std::tuple{&NODE_RECORD, NODE_SIZE, NODE},
                                         std::tuple{&AREA_RECORD, size_t{190}, AREA}}) {
    const Outcome outcome = decode_both(*kind, size, text);
    EXPECT_TRUE(outcome.json && outcome.direct && outcome.agrees) << text;
  }
}

// Each change is one the tree's decoding takes otherwise or refuses: the
// straight decoding leaves it to the tree.
TEST(DecodeDirect, ChangesThatStrayGoToTheTree) {
  ASSERT_EQ(utf8_round_trip_ready(), 0);
  struct Change {
    bool node;
    const char* from;
    const char* to;
  };
  const Change changes[] = {
      {true, R"("aka":1,"flags")", R"("flags")"},                          // a field missing
      {true, R"("level":70,)", R"("level":70,"level":70,)"},               // a key twice
      {true, R"("aka":1,"flags":["passive"],)", R"("flags":["passive"],"aka":1,)"},  // out of order
      {true, R"("level":70)", R"("level":70000)"},                         // out of range
      {true, R"("level":70)", R"("level":-1)"},
      {true, R"("level":70)", R"("level":7.0)"},
      {true, R"("level":70)", R"("level":"70")"},
      {true, R"("areas":[0,5,31])", R"("areas":[0,5,32])"},                // beyond the record's bits
      {true, R"("flags":["passive"])", R"("flags":["busy"])"},
      {true, R"("groups":"ABZ6")", R"("groups":"AB7")"},
      {true, R"("address":"2:5020/1.0")", R"("address":"2:5020/1")"},
      {true, R"("pkt_password":"SECRET")", R"("pkt_password":"SECRET\u0000")"},
      {true, R"("pkt_password":"SECRET")", R"("pkt_password":{"hex":"41"})"},
      {true, R"("pkt_password":"SECRET")", R"("pkt_password":"SECRET1234")"},  // longer than its field
      {true, R"("17":"c0ffee")", R"("17":"c0ffe")"},                       // odd hex
      {true, R"("17":"c0ffee")", R"("17":"c0ffeg")"},
      {true, R"("17":"c0ffee")", R"("017":"c0ffee")"},                     // an offset written otherwise
      {true, R"("52":"01")", R"("18":"01")"},                              // over bytes given before
      {true, R"("94":"ff")", R"("99":"ff")"},                              // beyond the record
      {true, R"("94":"ff")", R"("94":"ffff")"},
      {true, R"("94":"ff")", R"("0":"01")"},                               // a byte of the address
      {true, R"("52":"01")", R"("52":"01","18":"00")"},                    // offsets not rising
      {true, R"("52":"01")", R"("30":"41","52":"01")"},                    // under the pkt password's text
      {true, R"(,"unnamed":{"17":"c0ffee","52":"01","94":"ff"})", R"(,"unnamed":[])"},
      {true, R"("sysop":"Ivan Petrov","areas":[0,5,31],"unnamed":{"17":"c0ffee","52":"01","94":"ff"})",
       R"("sysop":"Ivan Petrov","unnamed":{"17":"c0ffee","52":"01","94":"ff"},"areas":[0,5,31])"},
      {true, R"("areas":[0,5,31])", R"("areas":[0,[5],31])"},
      {true, R"("level":70)", R"("level":null)"},
      {true, R"("level":70,)", R"("level":70,"extra":1,)"},
      {false, R"("days":-1)", R"("days":-32769)"},
      {false, R"("type":"echomail")", R"("type":"mail")"},
      {false, R"("storage":"JAM")", R"("storage":16)"},
      {false, R"("group":"A")", R"("group":"AB")"},
      {false, R"("group":"A")", R"("group":256)"},
      {false, R"("description":"Sysops \u00e4")", R"("description":"Sysops \u20ac")"},  // not in CP437
      {false, R"("name":"R50.SYSOP")", R"("name":"R50.SYSOP.THIS.NAME.IS.LONGER.THAN.FIFTY.TWO.BYTES.OF.ITS")"},
  };
  for (const Change& change : changes) {
    std::string text = change.node ? NODE : AREA;
    replace(text, change.from, change.to);
    const Outcome outcome = change.node ? decode_both(NODE_RECORD, NODE_SIZE, text)
                                        : decode_both(AREA_RECORD, 190, text);
    EXPECT_TRUE(outcome.json) << text;
    EXPECT_FALSE(outcome.direct) << text;
  }
}

// Random changes of a few bytes: whatever the straight decoding takes, the
// tree's decoding takes too, with the same bytes.
TEST(DecodeDirect, RandomChangesTakenOnlyWhereTheTreeAgrees) {
  ASSERT_EQ(utf8_round_trip_ready(), 0);
  const std::string alphabet = "0123456789abcdefAZ\",:{}[]-.e\\ _u";
  std::mt19937 random(26);
  size_t taken = 0;
  for (int round = 0; round < 6000; ++round) {
    const bool node = round % 2 == 0;
    std::string text = node ? NODE : AREA;
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < edits; ++i) {
      const size_t at = random() % text.size();
      switch (random() % 3) {
        case 0: text[at] = alphabet[random() % alphabet.size()]; break;
        case 1: text.erase(at, 1); break;
        default: text.insert(at, 1, alphabet[random() % alphabet.size()]); break;
      }
    }
    const Outcome outcome = node ? decode_both(NODE_RECORD, NODE_SIZE, text) : decode_both(AREA_RECORD, 190, text);
    if (outcome.direct) ++taken;
    EXPECT_TRUE(outcome.agrees) << text;
  }
  // Some changes are taken (another number, a text), so the check is not empty.
  EXPECT_GT(taken, 100u);
}

}  // namespace
