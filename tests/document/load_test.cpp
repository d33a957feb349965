// load through the real binary: each change to a field of the dumped document
// makes exactly that change to the file; a document with mistakes is refused
// whole, naming each, and writes nothing.
#include "document/document_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace documenttest;

namespace {

using EditDocument = std::function<void(Json&)>;
// The file the load must write, from document_config.
using Model = std::function<std::vector<uint8_t>(fixture::Config)>;

// A model that changes the configuration and builds it.
Model changed(std::function<void(fixture::Config&)> change) {
  // The change is captured by value because the model outlives this call. The configuration comes
  // by value too, so a model works on a copy and the case's own configuration stays as it was.
  return [change](fixture::Config config) {
    change(config);
    return fixture::build(config);
  };
}

// The document_config file with `node`'s record in the place of node `to`.
void move_node(const std::vector<uint8_t>& from_file, size_t node, std::vector<uint8_t>& to_file, size_t to) {
  // The header holds the size of a node record as a u16 at offset 4638. It is read from the source
  // file, so both files must use the same size for the copy to cover exactly one record.
  const size_t size = edittest::u16_at(from_file, 4638);
  // The two files must be different vectors. To swap two records a caller copies each from the old
  // file, whose bytes stay whole while the new file is overwritten.
  const auto from = from_file.begin() + static_cast<std::ptrdiff_t>(edittest::node_offset(from_file, node));
  std::copy(from, from + static_cast<std::ptrdiff_t>(size),
            to_file.begin() + static_cast<std::ptrdiff_t>(edittest::node_offset(to_file, to)));
}

// The old file without `size` bytes at `offset`: a record that goes takes
// its bytes along, and the records behind it move up with theirs.
std::vector<uint8_t> without_bytes(std::vector<uint8_t> bytes, size_t offset, size_t size) {
  // The bytes come in by value, so the caller keeps the old file and can still work out offsets in
  // it.
  const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
  // The range must lie inside the file, since erase does not check it. Counts and sizes in the
  // header are left alone, and the caller has to correct them.
  bytes.erase(at, at + static_cast<std::ptrdiff_t>(size));
  return bytes;
}

// The old file with the u16 count at `offset` lowered by one.
void count_down(std::vector<uint8_t>& bytes, size_t offset) {
  // The count must be at least 1: from 0 the cast would give 65535.
  edittest::put_u16_at(bytes, offset, static_cast<uint16_t>(edittest::u16_at(bytes, offset) - 1));
}

// The extension area's size in the header, moved by `delta` bytes.
void extension_grows(std::vector<uint8_t>& bytes, long delta) {
  // The sum is made in signed long so that a negative delta shrinks the area. A size of 100 with a
  // delta of -8 gives 92.
  const uint32_t size = static_cast<uint32_t>(static_cast<long>(edittest::u32_at(bytes, 4640)) + delta);
  // The 32-bit size is written as two u16 values with the low half first: 0x00012345 puts 0x2345
  // at 4640 and 0x0001 at 4642. Both are written, so a carry between the halves is kept.
  edittest::put_u16_at(bytes, 4640, static_cast<uint16_t>(size));
  edittest::put_u16_at(bytes, 4642, static_cast<uint16_t>(size >> 16));
}

struct EditCase {
  const char* what;
  // This changes the dumped document in place, as a user would by hand.
  EditDocument edit;
  // This gives the whole file expected after the load, built without the document, so that the
  // edit and the model check each other.
  Model model;
};

TEST(DocumentLoad, EachFieldChangesItsBytes) {
  // A value in a document may be a name or a number. The three nodes have the addresses
  // 7:4321/15.0, 16.0 and 17.1, so a list of the last two addresses stands for the positions 1 and
  // 2. Position 15 has no node in this table and so no address, and is given as a number. The
  // values -32768, 511 and 65535 sit at the very edge of their ranges, while the cases of the next
  // test go one step beyond.
  const EditCase cases[] = {
      {"node level", [](Json& d) { d["nodes"][0]["level"] = 20; },
       changed([](fixture::Config& c) { c.nodes[0].security_level = 20; })},
      {"node password", [](Json& d) { d["nodes"][1]["password"] = "SECRET"; },
       changed([](fixture::Config& c) { c.nodes[1].password = "SECRET"; })},
      {"sysop name with a character of CP437's upper half", [](Json& d) { d["nodes"][0]["sysop"] = "J\xC3\xB6rg"; },
       changed([](fixture::Config& c) { c.nodes[0].sysop_name = "J\x94rg"; })},
      {"sysop name as hex", [](Json& d) { d["nodes"][0]["sysop"] = Json{{"hex", "416e6e41ff"}}; },
       changed([](fixture::Config& c) { c.nodes[0].sysop_name = "AnnA\xFF"; })},
      {"node address", [](Json& d) { d["nodes"][2]["address"] = "7:4321/18.0"; },
       changed([](fixture::Config& c) { c.nodes[2].address = addr(7, 4321, 18); })},
      {"node mail attribute", [](Json& d) { d["nodes"][0]["mail"] = {"crash", "direct"}; },
       changed([](fixture::Config& c) { c.nodes[0].arc_attr = 0x02 | 0x04; })},
      {"node flags", [](Json& d) { d["nodes"][1]["flags"] = Json::array(); },
       changed([](fixture::Config& c) { c.nodes[1].flags = 0; })},
      {"node packer, beside the other bits of its byte", [](Json& d) { d["nodes"][0]["packer"] = 15; },
       changed([](fixture::Config& c) { c.nodes[0].packer = 15 << 1; })},
      {"node groups", [](Json& d) { d["nodes"][2]["groups"] = "ACZ16"; },
       changed([](fixture::Config& c) {
         // Groups are bits counted from the high end of each byte: A is bit 0 and gives 0x80, C is
         // bit 2 and gives 0x20, together 0xA0.
         c.nodes[2].groups[0] = 0xA0;  // A, C
         // The digits follow the letters. Z is group 25, which is byte 3 and bit 1, or 0x40; 1 is
         // group 26, or 0x20; 6 is group 31, or 0x01. Their sum is 0x61.
         c.nodes[2].groups[3] = 0x61;  // Z, 1, 6
       })},
      {"subscription list", [](Json& d) { d["nodes"][2]["areas"] = {1, 3, 511}; },
       changed([](fixture::Config& c) { c.nodes[2].areas = {1, 3, 511}; })},
      {"subscriptions removed", [](Json& d) { d["nodes"][1]["areas"] = Json::array(); },
       changed([](fixture::Config& c) { c.nodes[1].areas.clear(); })},
      {"area flags in both bytes", [](Json& d) { d["areas"][0]["flags"] = {"passive", "mandatory", "hidden"}; },
       changed([](fixture::Config& c) {
         // The document has one list of flag names, but the record splits them: two of these three
         // set bits in the first byte and the third sets one in the second byte. A load that wrote
         // one byte alone would fail here.
         c.areas[0].flags = 0x08 | 0x20;
         c.areas[0].flags2 = 0x04;
       })},
      {"area group by letter", [](Json& d) { d["areas"][1]["group"] = "C"; },
       changed([](fixture::Config& c) { c.areas[1].group = 2; })},
      {"area group beyond the letters", [](Json& d) { d["areas"][1]["group"] = 40; },
       changed([](fixture::Config& c) { c.areas[1].group = 40; })},
      {"area type and storage, in one byte", [](Json& d) {
         // Both keys are changed together because their values share a byte, and writing one must
         // not wipe out the other.
         d["areas"][2]["type"] = "netmail";
         d["areas"][2]["storage"] = "JAM";
       },
       changed([](fixture::Config& c) {
         c.areas[2].type = 1;
         c.areas[2].storage = 3;
       })},
      {"area storage without a name", [](Json& d) { d["areas"][2]["storage"] = 5; },
       changed([](fixture::Config& c) { c.areas[2].storage = 5; })},
      {"area counter below zero", [](Json& d) { d["areas"][0]["days"] = -32768; },
       changed([](fixture::Config& c) { c.areas[0].days = -32768; })},
      {"area number", [](Json& d) { d["areas"][0]["number"] = 7; },
       changed([](fixture::Config& c) { c.areas[0].number = 7; })},
      {"group default's nodes by address",
       [](Json& d) { d["blocks"][GROUP_DEFAULTS_BLOCK]["entries"][1]["nodes"] = {"7:4321/16.0", "7:4321/17.1"}; },
       changed([](fixture::Config& c) { c.group_defaults[1].nodes = {1, 2}; })},
      {"group default's nodes by position beyond the table",
       [](Json& d) { d["blocks"][GROUP_DEFAULTS_BLOCK]["entries"][0]["nodes"] = {"7:4321/15.0", 15}; },
       changed([](fixture::Config& c) { c.group_defaults[0].nodes = {0, 15}; })},
      {"group default's group", [](Json& d) { d["blocks"][GROUP_DEFAULTS_BLOCK]["entries"][1]["group"] = "D"; },
       changed([](fixture::Config& c) { c.group_defaults[1].group = 3; })},
      {"group default's template", [](Json& d) {
         // One member of the nested template changes, so the rest of the template and of its entry
         // must come out as they were.
         d["blocks"][GROUP_DEFAULTS_BLOCK]["entries"][0]["template"]["path"] = "D:\\MAIL\\JAM";
       },
       changed([](fixture::Config& c) { c.group_defaults[0].area_template.path = "D:\\MAIL\\JAM"; })},
      {"forward uplink by address", [](Json& d) { d["blocks"][FORWARD_BLOCK]["entries"][1]["uplink"] = "7:4321/17.1"; },
       changed([](fixture::Config& c) { c.forwards[1].uplink = 2; })},
      {"forward uplink by position", [](Json& d) { d["blocks"][FORWARD_BLOCK]["entries"][0]["uplink"] = 65535; },
       changed([](fixture::Config& c) { c.forwards[0].uplink = 65535; })},
      {"AKA", [](Json& d) { d["blocks"][AKA_BLOCK]["entries"][1]["address"] = "2:5020/99.0"; },
       changed([](fixture::Config& c) { c.akas[1] = addr(2, 5020, 99); })},
      {"packer name", [](Json& d) { d["blocks"][PACKER_BLOCK]["entries"][0]["name"] = "RAR"; },
       changed([](fixture::Config& c) { c.packers[0] = "RAR"; })},
      {"an unnamed byte of a node", [](Json& d) { set_unnamed_byte(d["nodes"][1], 17, 0x5A); },
       [](fixture::Config c) {
         std::vector<uint8_t> bytes = fixture::build(c);
         // The offset 17 counts from the start of the record, so the record's place in the file is
         // added to it. No field of the fixture stands for this byte, and the model therefore
         // patches the built file.
         bytes[edittest::node_offset(bytes, 1) + 17] = 0x5A;
         return bytes;
       }},
      {"an unnamed byte of the header, set to zero", [](Json& d) { set_unnamed_byte(d["header"], 100, 0); },
       [](fixture::Config c) {
         std::vector<uint8_t> bytes = fixture::build(c);
         // The header starts the file, so an offset in the header is also the offset in the file.
         // Zero is worth a case of its own, as it must be written like any other value and not be
         // taken for one that is absent.
         bytes[100] = 0;
         return bytes;
       }},
      {"header max_areas", [](Json& d) { d["header"]["max_areas"] = 1024; },
       changed([](fixture::Config& c) { c.max_areas = 1024; })},
      {"a node added",
       [](Json& d) {
         // A new record has to give its fields in full, since a missing key is refused as a
         // mistake. It has no "unnamed" member, because there are no old bytes to keep for it.
         d["nodes"].push_back(Json{{"address", "7:4321/30.0"}, {"arc_dest", "7:4321/30.0"}, {"aka", 1},
                                   {"flags", Json::array({"added_by_tool"})}, {"mail", Json::array({"hold"})}, {"packer", 1},
                                   {"pkt_password", "PKT"}, {"password", "PW"}, {"level", 5}, {"groups", "B"},
                                   {"arc_size", 300}, {"sysop", "Joe"}, {"areas", Json::array({3})}});
       },
       [](fixture::Config c) {
         fixture::Node joe = nodetest::new_node(addr(7, 4321, 30), "Joe", "PW", 0x01, 0x40, 5, "PKT");
         joe.aka_index = 1;
         // The model holds the whole byte, in which the packer index starts one bit up: index 1 is
         // stored as 2, and the largest index, 15, as 0x1E.
         joe.packer = 1 << 1;
         joe.arc_size = 300;
         joe.areas = {3};
         // The record is added to the built file, and not to the configuration, so the expected
         // bytes are the old file with one node more.
         return nodetest::with_node(fixture::build(c), joe);
       }},
      {"a node removed", [](Json& d) { d["nodes"].erase(2); },
       [](fixture::Config c) {
         const std::vector<uint8_t> old_bytes = fixture::build(c);
         // The offset comes from the old file, where the node still has its place.
         std::vector<uint8_t> bytes = without_bytes(old_bytes, edittest::node_offset(old_bytes, 2), c.node_record_size);
         // The number of nodes is the u16 at offset 6 of the header, and it must match the records
         // that are left.
         count_down(bytes, 6);
         return bytes;
       }},
      {"nodes swapped: the references follow their addresses",
       [](Json& d) { std::swap(d["nodes"][0], d["nodes"][1]); },
       [](fixture::Config c) {
         const std::vector<uint8_t> old_bytes = fixture::build(c);
         // The group default names 7:4321/15.0, which moves from position 0 to 1, and the uplink
         // names 7:4321/16.0, which moves from 1 to 0. The document keeps the addresses, while the
         // file stores positions, so these numbers have to change although nobody edited the
         // blocks.
         c.group_defaults[0].nodes = {1};
         c.forwards[0].uplink = 0;
         std::vector<uint8_t> bytes = fixture::build(c);
         // The records are taken from the old file byte for byte, so the bytes that no field names
         // move along with their node. The configuration's own node list stays unswapped, since
         // both of these places are overwritten.
         move_node(old_bytes, 0, bytes, 1);
         move_node(old_bytes, 1, bytes, 0);
         return bytes;
       }},
      {"an area added",
       [](Json& d) {
         // As with an added node, the fields are all given, with zero or an empty text where there
         // is nothing to say.
         d["areas"].push_back(Json{{"name", "ECHO.NEW"}, {"board", 0}, {"number", 9}, {"read_security", 0},
                                   {"write_security", 0}, {"aka", 0}, {"group", "A"}, {"type", "echomail"},
                                   {"storage", "Passthru"}, {"flags", Json::array()}, {"days", 0}, {"messages", 0},
                                   {"recv_days", 0}, {"path", ""}, {"description", "New"}});
       },
       changed([](fixture::Config& c) {
         fixture::Area area = nodetest::make_area("ECHO.NEW", 9);
         area.description = "New";
         // The document names no bytes outside the fields of this area and there is no old record
         // behind it, so the model asks for zeros there.
         area.zero_filled = true;
         c.areas.push_back(area);
       })},
      {"an area removed", [](Json& d) { d["areas"].erase(1); },
       [](fixture::Config c) {
         const std::vector<uint8_t> old_bytes = fixture::build(c);
         // The area is cut out whole, and those behind it move up by one record of AREA_SIZE
         // bytes.
         std::vector<uint8_t> bytes = without_bytes(old_bytes, edittest::area_offset(old_bytes, 1), edittest::AREA_SIZE);
         // The number of areas is the u16 at offset 8, next to that of the nodes.
         count_down(bytes, 8);
         return bytes;
       }},
      {"a block added", [](Json& d) { d["blocks"].push_back(Json{{"type", 0x77}, {"data", "0102"}}); },
       [](fixture::Config c) {
         std::vector<uint8_t> bytes = fixture::build(c);
         // A block is its type as a u16, the length of its data as a u32, both with the low byte
         // first, and then the data. Here that is type 0x77, length 2 and the bytes 1 and 2, so 8
         // bytes in all.
         const uint8_t block[] = {0x77, 0, 2, 0, 0, 0, 1, 2};
         // The extension area ends where the first node begins, so a block inserted there becomes
         // the last one. The position must be found before the insertion moves the nodes.
         bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(edittest::node_offset(bytes, 0)), block,
                      block + sizeof block);
         // The size in the header counts the whole block, its 6 bytes of type and length included.
         extension_grows(bytes, sizeof block);
         return bytes;
       }},
      {"a block removed: the header's count stays as given",
       [](Json& d) { d["blocks"].erase(FORWARD_BLOCK); },
       [](fixture::Config c) {
         // The 6 added bytes are the block's type and length, which stand before its data.
         const size_t size = fixture::forward_areafix_block(c.forwards).data.size() + 6;
         const std::vector<uint8_t> old_bytes = fixture::build(c);
         // The forward block is the last of the four, so it ends at the first node and begins its
         // own size before it.
         std::vector<uint8_t> bytes = without_bytes(old_bytes, edittest::node_offset(old_bytes, 0) - size, size);
         // The size is made signed before it is negated. Negated as a size_t it would wrap around
         // to a huge number.
         extension_grows(bytes, -static_cast<long>(size));
         return bytes;
       }},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a directory of its own, so no change from an earlier case can reach the next
    // one.
    CommandDir dir;
    const fixture::Config config = document_config(dir);
    const std::vector<uint8_t> bytes = install_config(dir, config);
    // The edit starts from a real dump of the installed file, so whatever the case does not touch
    // must pass through the dump and the load unchanged.
    Json document = dump_json(dir);
    c.edit(document);
    write_document(dir, "doc.json", document);
    // A successful load prints nothing to either stream and returns 0.
    expect_output(dir.run({"load", "doc.json"}), "", "", 0);
    // The check takes the old bytes as well as the expected new ones, and the name of the document
    // that the test itself put into the directory.
    expect_saved(dir, bytes, c.model(config), {"doc.json"});
  }
}

struct BadCase {
  const char* what;
  EditDocument edit;
  std::string problems;  // the lines before the count
  // The count is given apart from the lines because the tool prints it in its closing line, and it
  // also picks between "problem" and "problems".
  int count;
};

TEST(DocumentLoad, MistakesAreRefusedWhole) {
  // A range case takes the value one step beyond the limit where it can: 16 for an index that ends
  // at 15, 65536 for 16 bits, -32769 for a signed counter. Where a case has several mistakes, the
  // expected lines also fix their order. Apart from the mistakes it names, an edit has to leave
  // the document valid, or further lines would appear and the count would be wrong.
  const BadCase cases[] = {
      {"unknown key", [](Json& d) { d["nodes"][0]["colour"] = 1; },
       "nodes[0].colour: is no field of node records\n", 1},
      {"missing key", [](Json& d) { d["areas"][2].erase("board"); }, "areas[2].board: is missing\n", 1},
      {"wrong type", [](Json& d) { d["nodes"][0]["level"] = "high"; },
       "nodes[0].level: \"high\" is not a whole number\n", 1},
      {"fraction", [](Json& d) { d["areas"][0]["board"] = 1.5; }, "areas[0].board: 1.5 is not a whole number\n", 1},
      {"number out of range", [](Json& d) { d["nodes"][0]["level"] = 70000; },
       "nodes[0].level: 70000 is more than 65535\n", 1},
      {"negative number", [](Json& d) { d["nodes"][0]["aka"] = -1; }, "nodes[0].aka: -1 is less than 0\n", 1},
      {"signed number out of range", [](Json& d) { d["areas"][1]["days"] = -32769; },
       "areas[1].days: -32769 is less than -32768\n", 1},
      {"packer index beyond its bits", [](Json& d) { d["nodes"][0]["packer"] = 16; },
       "nodes[0].packer: 16 is more than 15\n", 1},
      {"text too long", [](Json& d) { d["areas"][0]["name"] = std::string(53, 'N'); },
       "areas[0].name: is 53 bytes long, more than the 52 of its field\n", 1},
      {"text not representable in the code page", [](Json& d) { d["nodes"][1]["sysop"] = "\xE6\x97\xA5"; },
       "nodes[1].sysop: \"\xE6\x97\xA5\" holds a character that the file's code page lacks\n", 1},
      {"text with a NUL", [](Json& d) { d["nodes"][1]["password"] = std::string("A\0B", 3); },
       "nodes[1].password: holds a NUL, which would end the text there\n", 1},
      {"text as bad hex", [](Json& d) { d["nodes"][1]["password"] = Json{{"hex", "4g"}}; },
       "nodes[1].password.hex: is not hex\n", 1},
      {"bad address", [](Json& d) { d["nodes"][2]["address"] = "7:4321"; },
       "nodes[2].address: \"7:4321\" is not an address zone:net/node.point\n", 1},
      {"address number out of range", [](Json& d) { d["nodes"][0]["arc_dest"] = "7:4321/65536.0"; },
       "nodes[0].arc_dest: \"7:4321/65536.0\" is not an address zone:net/node.point\n", 1},
      {"unknown flag", [](Json& d) { d["areas"][0]["flags"] = {"passive", "loud"}; },
       "areas[0].flags[1]: \"loud\" is none of the flags auto_add, tiny_seen, cpd, passive, keep_seen, mandatory, "
       "hidden, remote\n",
       1},
      {"unknown storage", [](Json& d) { d["areas"][0]["storage"] = "Floppy"; },
       "areas[0].storage: \"Floppy\" is none of HMB, MSG, Squish, JAM, Passthru\n", 1},
      {"storage beyond its bits", [](Json& d) { d["areas"][0]["storage"] = 16; },
       "areas[0].storage: 16 is more than 15\n", 1},
      {"bad group letter", [](Json& d) { d["nodes"][0]["groups"] = "A7"; },
       "nodes[0].groups: \"A7\": '7' is no group (A to Z, 1 to 6)\n", 1},
      {"bad area group", [](Json& d) { d["areas"][0]["group"] = "AB"; },
       "areas[0].group: \"AB\" is no group (A to Z, 1 to 6)\n", 1},
      {"subscription beyond the node's area bits", [](Json& d) { d["nodes"][0]["areas"] = {0, 512, 65536}; },
       "nodes[0].areas[1]: area number 512 lies beyond the record's 512 area bits\n"
       "nodes[0].areas[2]: 65536 is more than 65535\n",
       2},
      {"subscription of a node without area bits",
       [](Json& d) {
         // With a record of 95 bytes no room is left for area bits, so even area 0 is out of
         // range.
         d["header"]["node_record_size"] = 95;
         // The subscriptions of all nodes are emptied first, since each one left over would be a
         // problem of its own. The single one set afterwards is then the only mistake.
         for (Json& node : d["nodes"]) node["areas"] = Json::array();
         d["nodes"][1]["areas"] = {0};
       },
       "nodes[1].areas[0]: area number 0 lies beyond the record's 0 area bits\n", 1},
      {"duplicate node address", [](Json& d) { d["nodes"][2]["address"] = "7:4321/15.0"; },
       "nodes[2].address: 7:4321/15.0 is also the address of nodes[0]\n", 1},
      {"duplicate area name, in another case", [](Json& d) { d["areas"][2]["name"] = "echo.One"; },
       "areas[2].name: is also the name of areas[0]\n", 1},
      {"group default names a missing node",
       [](Json& d) { d["blocks"][GROUP_DEFAULTS_BLOCK]["entries"][0]["nodes"] = Json::array({"9:9/9.0"}); },
       "blocks[2].entries[0].nodes[0]: \"9:9/9.0\" is the address of no node of the document\n", 1},
      {"a referenced node's address changed", [](Json& d) { d["nodes"][1]["address"] = "7:4321/99.0"; },
       "blocks[3].entries[0].uplink: \"7:4321/16.0\" is the address of no node of the document\n", 1},
      {"group default's node position beyond its bits",
       [](Json& d) { d["blocks"][GROUP_DEFAULTS_BLOCK]["entries"][0]["nodes"] = Json::array({16}); },
       "blocks[2].entries[0].nodes[0]: 16 is more than 15\n", 1},
      {"forward uplink position beyond 16 bits",
       [](Json& d) { d["blocks"][FORWARD_BLOCK]["entries"][0]["uplink"] = 65536; },
       "blocks[3].entries[0].uplink: 65536 is more than 65535\n", 1},
      {"more nodes than the header's maximum", [](Json& d) { d["header"]["max_node_count"] = 2; },
       "nodes: 3 nodes are more than header.max_node_count 2\n", 1},
      {"more areas than the header's maximum", [](Json& d) { d["header"]["max_areas"] = 1; },
       "areas: 3 areas are more than header.max_areas 1\n", 1},
      {"unnamed bytes over a named field", [](Json& d) { set_unnamed_byte(d["nodes"][0], 45, 1); },
       "nodes[0].unnamed.45: byte 45 belongs to a named field\n", 1},
      {"unnamed bytes over the named bits of a byte", [](Json& d) { set_unnamed_byte(d["nodes"][0], 22, 0x02); },
       "nodes[0].unnamed.17: byte 22 belongs to a named field\n", 1},
      {"unnamed bytes past the record", [](Json& d) { d["areas"][0]["unnamed"]["189"] = "0101"; },
       "areas[0].unnamed.189: runs past the record's 190 bytes\n", 1},
      {"unnamed offset beyond the record", [](Json& d) { d["areas"][0]["unnamed"]["190"] = "01"; },
       "areas[0].unnamed.190: is not an offset in the record's 190 bytes\n", 1},
      {"unnamed bytes not hex", [](Json& d) { d["areas"][0]["unnamed"]["70"] = "xyz"; },
       "areas[0].unnamed.70: \"xyz\" is not hex\n", 1},
      {"unknown block name", [](Json& d) { d["blocks"][PACKER_BLOCK]["type"] = "archivers"; },
       "blocks[1].type: \"archivers\" is no block name (or give the type's number)\n", 1},
      {"block with both data and entries", [](Json& d) { d["blocks"][PACKER_BLOCK]["data"] = "00"; },
       "blocks[1]: needs either data or entries\n", 1},
      {"entries for a block type that has none",
       [](Json& d) { d["blocks"].push_back(Json{{"type", 0x55}, {"entries", Json::array()}}); },
       "blocks[4].entries: block type 85 has no entries; give data\n", 1},
      {"no AKA block", [](Json& d) { d["blocks"].erase(AKA_BLOCK); },
       "blocks: hold no AKA block with an address, which FastEcho needs\n", 1},
      {"unknown section", [](Json& d) { d["comment"] = "mine"; }, "comment: is no section of the document\n", 1},
      {"missing section", [](Json& d) { d.erase("areas"); }, "areas: is missing\n", 1},
      {"section of the wrong type", [](Json& d) { d["areas"] = Json::object(); }, "areas: is not a list\n", 1},
      // The blocks name nodes that the document has not given yet.
      {"nodes at the end",
       [](Json& d) {
         // The nodes are copied before they are erased, and adding the key again puts it behind
         // the others. This needs a Json type that keeps its keys in the order of insertion; with
         // sorted keys the document would not change.
         const Json nodes = d["nodes"];
         d.erase("nodes");
         d["nodes"] = nodes;
       },
       "blocks[2].entries[0].nodes[0]: \"7:4321/15.0\" is the address of no node of the document\n"
       "blocks[3].entries[0].uplink: \"7:4321/16.0\" is the address of no node of the document\n"
       "nodes: comes after a later section: the sections go format, header, nodes, areas, blocks, as the dump "
       "writes them\n",
       3},
      {"format 2", [](Json& d) { d["format"] = 2; }, "format: 2 is not 1, the format this tool reads\n", 1},
      {"another revision of the file", [](Json& d) { d["header"]["revision"] = 5; },
       "header.revision: 5 is not 6, the revision FastEcho 1.46 reads\n", 1},
      {"mistakes in several records, each named",
       [](Json& d) {
         // The three mistakes lie in three sections and are expected in the order of the document,
         // which shows that the load goes on after the first one. Each is just outside its range:
         // below 0, above the 255 of a byte, and 75 bytes for a field of 74.
         d["nodes"][0]["level"] = -1;
         d["areas"][1]["aka"] = 256;
         d["blocks"][PACKER_BLOCK]["entries"][1]["name"] = std::string(75, 'Z');
       },
       "nodes[0].level: -1 is less than 0\nareas[1].aka: 256 is more than 255\n"
       "blocks[1].entries[1].name: is 75 bytes long, more than the 74 of its field\n",
       3},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    CommandDir dir;
    // These bytes are what the configuration must still hold after the refused load.
    const std::vector<uint8_t> bytes = install_config(dir, document_config(dir));
    Json document = dump_json(dir);
    c.edit(document);
    write_document(dir, "doc.json", document);
    // The problems and the closing line are compared as one text, so an extra problem, a missing
    // one or a changed order fails the case.
    expect_output(dir.run({"load", "doc.json"}), "",
                  c.problems + "tarvik: doc.json: " + std::to_string(c.count) +
                      (c.count == 1 ? " problem" : " problems") + "; nothing was written\n",
                  1);
    expect_untouched(dir, bytes, {"doc.json"});
  }
}

// A document that is no JSON at all, or not a whole one, is refused before
// any of it is taken.
TEST(DocumentLoad, TextThatIsNoDocument) {
  struct Case {
    const char* what;
    std::string text;
    // This is the whole error output and not just its problem lines, because a parse error ends
    // without the closing line that counts problems.
    std::string err;
  };
  // The first three texts fail in the JSON reader, with the line and column of its message passed
  // on. The last one is valid JSON but has none of the five sections, so it gets past the parser
  // and each section is named as missing.
  const Case cases[] = {
      {"no JSON", "nodes: none\n",
       "doc.json is not a JSON document: parse error at line 1, column 2: syntax error while parsing value - "
       "invalid literal; last read: 'no'\n"},
      {"cut short", "{\"format\":1,\n\"digest\":\"x\",\n\"header\":{\"revision\":6",
       "doc.json is not a JSON document: parse error at line 3, column 23: syntax error while parsing object - "
       "unexpected end of input; expected '}'\n"},
      {"empty", "",
       "doc.json is not a JSON document: parse error at line 1, column 1: syntax error while parsing value - "
       "unexpected end of input; expected '[', '{', or a literal\n"},
      {"a list, not an object", "[1]\n",
       "format: is missing\nheader: is missing\nnodes: is missing\nareas: is missing\nblocks: is missing\n"
       "tarvik: doc.json: 5 problems; nothing was written\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandDir dir;
    const std::vector<uint8_t> bytes = install_config(dir, document_config(dir));
    // The text is written as it stands, since a Json value could not hold something that does not
    // parse.
    dir.write_text("doc.json", c.text);
    expect_output(dir.run({"load", "doc.json"}), "", c.err, 1);
    expect_untouched(dir, bytes, {"doc.json"});
  }
}

// What only the document's text can say, which a JSON value cannot hold: a
// key given twice (the later value counts, and the key is named), and keys
// in any order (each problem named in the order of the fields, or of the
// keys, whatever the document's order).
TEST(DocumentLoad, KeysTwiceAndOutOfOrder) {
  struct Case {
    const char* what;
    const char* section;  // the first record of this section
    bool at_end;          // the text goes after the record's last member, else before its first
    // The text brings its own comma, at its end when it goes before the first member and at its
    // start when it goes behind the last. Without the comma the document would fail as JSON before
    // any key is looked at.
    std::string text;
    std::string problems;
    int count;
  };
  // For one record the repeated keys are named first, in the order in which they are met: a key
  // repeated inside the first "x" comes before the second "x" itself. Then come the known fields
  // in the order of the fields, so "path" is named before "description" although the text has them
  // the other way round. The unknown keys are last, sorted as text. Offsets under "unnamed" are
  // sorted as text too, so "10" goes before "2", and the "2" given first, which is no hex, raises
  // no problem because the later "00" counts.
  const Case cases[] = {
      {"a field twice", "nodes", false, "\"level\":5,", "nodes[0]: holds the key \"level\" twice\n", 1},
      {"a field twice, the later value wrong", "nodes", true, ",\"colour\":1,\"level\":[1]",
       "nodes[0]: holds the key \"level\" twice\nnodes[0].level: [1] is not a whole number\n"
       "nodes[0].colour: is no field of node records\n",
       3},
      {"keys twice within a member, named in the document's order", "nodes", false,
       "\"x\":{\"a\":1,\"a\":2},\"x\":3,",
       "nodes[0]: holds the key \"a\" twice\nnodes[0]: holds the key \"x\" twice\n"
       "nodes[0].x: is no field of node records\n",
       3},
      {"unknown keys, named in the order of the keys", "nodes", false, "\"zz\":1,\"aa\":2,",
       "nodes[0].aa: is no field of node records\nnodes[0].zz: is no field of node records\n", 2},
      {"unnamed offsets, in the order of the keys, the later of two counting", "nodes", true,
       ",\"unnamed\":{\"10\":\"zz\",\"2\":1,\"2\":\"00\"}",
       "nodes[0]: holds the key \"unnamed\" twice\nnodes[0]: holds the key \"2\" twice\n"
       "nodes[0].unnamed.10: \"zz\" is not hex\n",
       3},
      {"flags of every kind of value", "areas", true, ",\"flags\":[\"nope\",1.5,null,{\"a\":[true]}]",
       "areas[0]: holds the key \"flags\" twice\n"
       "areas[0].flags[0]: \"nope\" is none of the flags auto_add, tiny_seen, cpd, passive, keep_seen, mandatory, "
       "hidden, remote\n"
       "areas[0].flags[1]: 1.5 is none of the flags auto_add, tiny_seen, cpd, passive, keep_seen, mandatory, "
       "hidden, remote\n"
       "areas[0].flags[2]: null is none of the flags auto_add, tiny_seen, cpd, passive, keep_seen, mandatory, "
       "hidden, remote\n"
       "areas[0].flags[3]: {\"a\":[true]} is none of the flags auto_add, tiny_seen, cpd, passive, keep_seen, "
       "mandatory, hidden, remote\n",
       5},
      {"texts as hex objects", "areas", true,
       ",\"name\":{\"hex\":\"41\"},\"description\":{\"hex\":\"4\"},\"path\":{\"hex\":\"41\",\"x\":1}",
       "areas[0]: holds the key \"name\" twice\nareas[0]: holds the key \"description\" twice\n"
       "areas[0]: holds the key \"path\" twice\nareas[0].path: {\"hex\":\"41\",\"x\":1} is not a text\n"
       "areas[0].description.hex: is not hex\n",
       5},
      {"a key twice in a block", "blocks", false, "\"zz\":1,\"zz\":2,",
       "blocks[0]: holds the key \"zz\" twice\n"
       "blocks[0].zz: is no key of a block (type, and data or entries and tail)\n",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandDir dir;
    const std::vector<uint8_t> bytes = install_config(dir, document_config(dir));
    // The dump is taken as text and not as a Json value, because parsing would fold a repeated key
    // into one.
    std::string text = dump_text(dir);
    // The dump gives each record of a section a line of its own.
    const std::string opening = "\"" + std::string(c.section) + "\":[\n{";
    const size_t start = text.find(opening);
    // If the section is not found the test stops, since adding to npos would wrap around and the
    // text would land in the wrong place.
    ASSERT_NE(start, std::string::npos);
    // This is the place right behind the opening brace of the record, before its first member.
    const size_t first = start + opening.size();
    // The search goes to the end of the record's line and then back to the last brace before it.
    // Going back skips a comma behind the record, and starting at the line's end passes over the
    // braces of nested objects.
    const size_t last = text.rfind('}', text.find('\n', first));
    // An insertion goes before the character at its position, so at "last" the text lands inside
    // the closing brace and is still part of the record.
    text.insert(c.at_end ? last : first, c.text);
    dir.write_text("doc.json", text);
    expect_output(dir.run({"load", "doc.json"}), "",
                  c.problems + "tarvik: doc.json: " + std::to_string(c.count) +
                      (c.count == 1 ? " problem" : " problems") + "; nothing was written\n",
                  1);
    // Even a key given twice with a good value, as in the first case, counts as a mistake, and the
    // file must keep its old bytes.
    expect_untouched(dir, bytes, {"doc.json"});
  }
}

}  // namespace
