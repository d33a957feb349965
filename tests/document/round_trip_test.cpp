// dump and load through the real binaries: every shape of file that the
// fixture writer makes comes back from its document byte for byte, both
// builds dump it alike, and a load of the unchanged document writes nothing.
#include "document/document_fixture.h"

#include "harness/generated_config.h"
#include "harness/sample_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace documenttest;

namespace {

using MakeFile = std::function<std::vector<uint8_t>(const CommandDir&)>;

// A file made from document_config after `change`.
MakeFile from_config(std::function<void(fixture::Config&)> change) {
  return [change](const CommandDir& dir) {
    fixture::Config config = document_config(dir);
    change(config);
    return fixture::build(config);
  };
}

// The generated configuration, with the area names and node addresses that
// repeat made unique: a load refuses two areas of one name and two nodes of
// one address, which the generator makes on purpose for the reports.
std::vector<uint8_t> generated_file(const CommandDir&) {
  fixture::Config config = generated::make_config(7, 60, 90);
  std::set<std::string> names;
  for (size_t i = 0; i < config.areas.size(); ++i) {
    std::string upper = config.areas[i].name.substr(0, 52);
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (!names.insert(upper).second) config.areas[i].name = "DUP" + std::to_string(i);
  }
  for (size_t i = 0; i < config.nodes.size(); ++i) config.nodes[i].address.point = static_cast<uint16_t>(i);
  return fixture::build(config);
}

// Texts that hold every byte value from 1 to 255, in the area descriptions
// and paths, the sysop names and the passwords: high bytes of the code page,
// control bytes and 0x7F.
void every_byte_value(fixture::Config& config) {
  std::string all;
  for (int byte = 1; byte < 256; ++byte) all += static_cast<char>(byte);
  config.areas.clear();
  for (size_t at = 0, i = 0; at < all.size(); at += 52, ++i) {
    fixture::Area area = nodetest::make_area("BYTES." + std::to_string(i), static_cast<uint16_t>(i));
    area.description = all.substr(at, 51);
    area.path = all.substr((at + 26) % 200, 55);
    config.areas.push_back(area);
  }
  config.nodes[0].sysop_name = all.substr(0x7F, 35);
  config.nodes[1].sysop_name = all.substr(0xDC, 35);
  config.nodes[2].password = "\x01\x1b\x7f\x80\xff";
}

struct Shape {
  const char* what;
  MakeFile file;
};

const Shape SHAPES[] = {
    {"nodes, areas, group defaults and forward records", from_config([](fixture::Config&) {})},
    {"packers in FastEcho's block 0x100A",
     from_config([](fixture::Config& c) { c.packer_block_type = fixture::PACKER_BLOCK_TYPE; })},
    {"packers in the DOS tools' block 0x000A",
     from_config([](fixture::Config& c) { c.packer_block_type = fixture::DOS_PACKER_BLOCK_TYPE; })},
    {"both packer blocks",
     from_config([](fixture::Config& c) {
       c.blocks = {fixture::aka_block(c.akas), fixture::packer_block({"ZIP"}, fixture::PACKER_BLOCK_TYPE),
                   fixture::packer_block({"ARJ", "RAR"}, fixture::DOS_PACKER_BLOCK_TYPE)};
     })},
    {"group defaults of 206 bytes, whose node bits hold none",
     from_config([](fixture::Config& c) { c.group_default_size = 206; })},
    {"group defaults linking nodes beyond the table",
     from_config([](fixture::Config& c) {
       c.group_default_size = 216;  // 80 node bits
       c.group_defaults[1].nodes = {0, 1, 2, 3, 40, 79};
     })},
    {"forward records only", from_config([](fixture::Config& c) {
       c.group_defaults.clear();
       c.forwards.push_back({65535, ""});
     })},
    {"blocks of types no field describes, one empty",
     from_config([](fixture::Config& c) {
       c.blocks = {fixture::aka_block(c.akas), fixture::Block{0x0055, {1, 2, 3, 0, 0, 0, 0, 0, 9}},
                   fixture::Block{0x0066, {}}, fixture::packer_block(c.packers), fixture::Block{0xFFFF, {0}}};
     })},
    {"blocks with bytes behind their last whole entry",
     from_config([](fixture::Config& c) {
       fixture::Block akas = fixture::aka_block(c.akas);
       akas.data.insert(akas.data.end(), {1, 0, 2});
       fixture::Block packers = fixture::packer_block(c.packers);
       packers.data.push_back(0xEE);
       fixture::Block defaults = fixture::group_defaults_block(c.group_defaults, c.group_default_size);
       defaults.data.insert(defaults.data.end(), 207, 0x5A);
       fixture::Block forwards = fixture::forward_areafix_block(c.forwards);
       forwards.data.resize(forwards.data.size() + 100, 0);
       c.blocks = {akas, packers, defaults, forwards};
     })},
    {"group defaults shorter than their fields (group_default_size 100)",
     from_config([](fixture::Config& c) { c.group_default_size = 100; })},
    {"group defaults of no size", from_config([](fixture::Config& c) { c.group_default_size = 0; })},
    {"header counts that disagree with the blocks",
     from_config([](fixture::Config& c) {
       c.forward_count = 5;
       c.group_default_count = 0;
       c.aka_count = 9;
     })},
    {"no nodes and no areas", from_config([](fixture::Config& c) {
       c.group_defaults.clear();
       c.forwards.clear();
       c.nodes.clear();
       c.areas.clear();
     })},
    {"group defaults but no areas: the template is the first area record met",
     from_config([](fixture::Config& c) { c.areas.clear(); })},
    {"a node of the largest record subscribed to 65536 areas, and a block of no known type of 150000 bytes: "
     "texts longer than the dump's output buffer",
     from_config([](fixture::Config& c) {
       c.node_record_size = 65535;
       c.nodes[0].areas.clear();
       for (uint32_t number = 0; number < 65536; ++number) c.nodes[0].areas.push_back(static_cast<uint16_t>(number));
       fixture::Block unknown{0x0077, std::vector<uint8_t>(150000)};
       for (size_t i = 0; i < unknown.data.size(); ++i) unknown.data[i] = static_cast<uint8_t>(i * 7 + 1);
       c.blocks = {fixture::aka_block(c.akas), fixture::packer_block(c.packers), unknown,
                   fixture::group_defaults_block(c.group_defaults, c.group_default_size),
                   fixture::forward_areafix_block(c.forwards)};
     })},
    {"node records without area bits", from_config([](fixture::Config& c) { c.node_record_size = 95; })},
    {"node records of an odd size", from_config([](fixture::Config& c) { c.node_record_size = 95 + 3; })},
    {"records of zero bytes but for their fields", from_config([](fixture::Config& c) {
       for (fixture::Node& node : c.nodes) node.zero_filled = true;
       for (fixture::Area& area : c.areas) area.zero_filled = true;
       for (fixture::GroupDefault& entry : c.group_defaults) entry.area_template.zero_filled = true;
     })},
    {"texts that fill their fields, without a NUL",
     from_config([](fixture::Config& c) {
       c.areas[0].name = std::string(52, 'N');
       c.areas[0].path = std::string(56, 'P');
       c.areas[0].description = std::string(52, 'D');
       c.nodes[0].sysop_name = std::string(36, 'S');
       c.nodes[0].password = std::string(9, 'W');
       c.nodes[0].pkt_password = std::string(9, 'K');
       c.packers = {std::string(74, 'Z')};
       c.forwards[0].request_file = std::string(56, 'R');
       c.group_defaults[0].area_template.name = std::string(52, 'T');
     })},
    {"texts with the high bytes of CP437",
     from_config([](fixture::Config& c) {
       c.nodes[0].sysop_name = "J\x94rg M\x81ller";  // Jörg Müller
       c.areas[0].description = "\xC9\xCD\xBB \xE1\xE6 \xFE\xFF";
       c.areas[1].path = "C:\\\x8E\x99";
     })},
    {"every byte value in texts", from_config(every_byte_value)},
    {"a generated system of many nodes and areas", generated_file},
    {"the bundled sample", [](const CommandDir&) { return sample_config_bytes(); }},
};

// The document of each shape, loaded back unchanged: nothing to do, and the
// file is not written (no backup either).
TEST(DocumentRoundTrip, UnchangedDocumentChangesNothing) {
  for (const Shape& shape : SHAPES) {
    SCOPED_TRACE(shape.what);
    CommandDir dir;
    const std::vector<uint8_t> bytes = install_bytes(dir, shape.file(dir));
    dir.write_text("doc.json", dump_text(dir));
    expect_output(dir.run({"load", "doc.json"}), "No changes made\n", "", 0);
    expect_untouched(dir, bytes, {"doc.json"});
  }
}

// The document of each shape, loaded over a file that changed in its last
// byte since the dump: --force writes the dumped file back, byte for byte.
TEST(DocumentRoundTrip, ForcedLoadWritesTheDumpedFileBack) {
  for (const Shape& shape : SHAPES) {
    SCOPED_TRACE(shape.what);
    CommandDir dir;
    const std::vector<uint8_t> bytes = install_bytes(dir, shape.file(dir));
    dir.write_text("doc.json", dump_text(dir));
    std::vector<uint8_t> changed = bytes;
    changed.back() ^= 0x01;
    dir.write_config(changed);
    expect_output(dir.run({"--force", "load", "doc.json"}), "", "", 0);
    expect_saved(dir, changed, bytes, {"doc.json"});
  }
}

// The document is the file's, not the build's: tarvik and tarvik-small
// write the same bytes, even where they read the packers from different
// blocks.
TEST(DocumentRoundTrip, BothBuildsDumpTheSameDocument) {
  for (const Shape& shape : SHAPES) {
    SCOPED_TRACE(shape.what);
    CommandDir dir;
    install_bytes(dir, shape.file(dir));
    const std::string document = dump_text(dir);
    const RunResult other = run_other_build(dir, {"dump"});
    EXPECT_EQ(other.err, "");
    EXPECT_EQ(other.exit_code, 0);
    EXPECT_TRUE(other.out == document) << "the other build's dump differs";
  }
}

// --charset names the code page of the texts: the same bytes are other
// characters in the document, and still come back the same.
TEST(DocumentRoundTrip, TextsInTheNamedCodePage) {
  struct Case {
    const char* charset;  // nullptr: none named, CP437
    const char* sysop;    // the sysop name of the first node, as the document shows it
  };
  const Case cases[] = {
      {nullptr, "J\xC3\xB6rg \xC2\xA2"},  // "Jörg ¢"
      {"CP437", "J\xC3\xB6rg \xC2\xA2"},
      {"CP850", "J\xC3\xB6rg \xC3\xB8"},  // "Jörg ø"
      {"CP866", "J\xD0\xA4rg \xD0\xAB"},  // "JФrg Ы"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset != nullptr ? c.charset : "none named");
    CommandDir dir;
    fixture::Config config = document_config(dir);
    config.nodes[0].sysop_name = "J\x94rg \x9B";
    const std::vector<uint8_t> bytes = install_config(dir, config);
    std::vector<std::string> dump = {"dump"};
    std::vector<std::string> load = {"load", "doc.json"};
    if (c.charset != nullptr) {
      dump.insert(dump.begin(), std::string("--charset=") + c.charset);
      load.insert(load.begin(), std::string("--charset=") + c.charset);
    }
    const RunResult dumped = dir.run(dump);
    ASSERT_EQ(dumped.exit_code, 0) << dumped.err;
    const Json document = Json::parse(dumped.out);
    EXPECT_EQ(document["nodes"][0]["sysop"], c.sysop);
    dir.write_text("doc.json", dumped.out);
    std::vector<uint8_t> changed = bytes;
    changed.back() ^= 0x01;
    dir.write_config(changed);
    load.insert(load.begin(), "--force");
    expect_output(dir.run(load), "", "", 0);
    expect_saved(dir, changed, bytes, {"doc.json"});
  }
}

}  // namespace
