// --charset and TARVIK_CHARSET through the real binary: texts typed for the file
// stored in its code page and cut by its characters, characters it cannot hold
// refused before the load, and the file's texts shown in the locale's set.
#include "areas/area_fixture.h"
#include "harness/report_lines.h"
#include "nodes/node_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nodetest::addr;

// "Иван Петров" typed in UTF-8 and as CP866 stores it, one byte a letter.
const std::string IVAN_UTF8 = "Иван Петров";
const std::string IVAN_CP866 = "\x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2";

RunOptions in_locale(const std::string& locale, const std::string& charset_variable = "") {
  RunOptions options;
  options.env["LC_ALL"] = locale;
  if (!charset_variable.empty()) options.env["TARVIK_CHARSET"] = charset_variable;
  return options;
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

fixture::Config node_config(const CommandDir& dir) {
  fixture::Config config = nodetest::base_config(dir);
  config.nodes = {nodetest::make_node(addr(7, 4321, 15), "Ann")};
  return config;
}

TEST(CodePage, AddnodeStoresTheTypedTextsInTheCodePage) {
  struct Case {
    const char* what;
    std::vector<std::string> before;  // the options before "addnode"
    std::string variable;             // TARVIK_CHARSET
    std::string sysop;                // as typed
    std::string out;
    std::string stored;  // the sysop name in the record
  };
  const std::string pe_utf8 = "Пе";
  const Case cases[] = {
      {"the option", {"--charset", "cp866"}, "", IVAN_UTF8, "", IVAN_CP866},
      {"the option with =", {"--charset=CP866"}, "", IVAN_UTF8, "", IVAN_CP866},
      {"the variable", {}, "cp866", IVAN_UTF8, "", IVAN_CP866},
      {"the option over the variable", {"--charset", "cp866"}, "no-such-set", IVAN_UTF8, "", IVAN_CP866},
      // 36 letters of two UTF-8 bytes each: cut at 35 letters, not 35 bytes.
      {"a cut by characters", {"--charset", "cp866"}, "", repeated(pe_utf8, 18), "Sysop name truncated to 35 chars\n",
       repeated("\x8F\xA5", 17) + "\x8F"},
      // Without a code page the bytes go in as typed, cut at 35 bytes.
      {"no code page", {}, "", repeated(pe_utf8, 18), "Sysop name truncated to 35 chars\n",
       repeated(pe_utf8, 8) + "\xD0\x9F\xD0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandDir dir;
    const std::vector<uint8_t> old_bytes = nodetest::install(dir, node_config(dir));
    std::vector<std::string> args = c.before;
    for (const std::string& word : {std::string("addnode"), std::string("25"), c.sysop, std::string("pw"),
                                    std::string("h"), std::string(""), std::string("1")})
      args.push_back(word);
    nodetest::expect_output(dir.run(args, in_locale("C.UTF-8", c.variable)), c.out, "", 0);
    nodetest::expect_saved(dir, old_bytes,
                           nodetest::with_node(old_bytes, nodetest::new_node(addr(7, 4321, 25), c.stored, "PW", 0x01,
                                                                             0x00, 1)));
  }
}

TEST(CodePage, RoundTripOfASysopNameThroughTheReport) {
  CommandDir dir;
  nodetest::install(dir, node_config(dir));
  const RunOptions options = in_locale("C.UTF-8");
  ASSERT_EQ(dir.run({"--charset", "cp866", "addnode", "25", IVAN_UTF8, "pw", "", "", "1"}, options).exit_code, 0);
  EXPECT_EQ(expect::line_of(expect::report_blocks(dir.run({"--charset", "cp866", "check", "node", "25"}, options).out)
                                .at(0),
                            "RealNam: "),
            "RealNam: " + IVAN_UTF8);
  // Without the option the bytes of the file, as today.
  EXPECT_EQ(expect::line_of(expect::report_blocks(dir.run({"check", "node", "25"}, options).out).at(0), "RealNam: "),
            "RealNam: " + IVAN_CP866);
  // A locale that has no Cyrillic letters shows each as '?'.
  EXPECT_EQ(expect::line_of(expect::report_blocks(dir.run({"--charset", "cp866", "check", "node", "25"},
                                                          in_locale("C"))
                                                      .out)
                                .at(0),
                            "RealNam: "),
            "RealNam: ???? ??????");
}

// Every refusal comes before the configuration is looked at: the directory
// holds none, and no run says it could not open one.
TEST(CodePage, TextsTheCodePageCannotHoldAreRefusedBeforeTheLoad) {
  SKIP_ON_WINDOWS("a Windows command line is made of characters: bytes that are no text in the locale's set cannot be passed");
  struct Case {
    std::vector<std::string> args;
    std::string locale;
    std::string err;
  };
  const Case cases[] = {
      {{"--charset", "cp866", "addnode", "25", "Ωmega", "pw", "", "", "1"}, "C.UTF-8",
       "Can't write 'Ω' of the sysop name in code page cp866!\n"},
      {{"--charset", "cp866", "addnode", "25", "Ann", "p€", "", "", "1"}, "C.UTF-8",
       "Can't write '€' of the password in code page cp866!\n"},
      {{"--charset", "cp866", "addnode", "25", "Ann", "pw", "", "", "1", "pkt€"}, "C.UTF-8",
       "Can't write '€' of the packet password in code page cp866!\n"},
      {{"--charset", "cp866", "addnode", "25", "\xFF\xFE", "pw", "", "", "1"}, "C.UTF-8",
       "The sysop name is not text in the locale's character set UTF-8!\n"},
      // The C locale's set is ASCII: a byte above 127 is no character of it.
      {{"--charset", "cp866", "addnode", "25", IVAN_UTF8, "pw", "", "", "1"}, "C",
       "The sysop name is not text in the locale's character set ANSI_X3.4-1968!\n"},
      {{"--charset", "cp866", "chnode", "15", "pwd", "Ω"}, "C.UTF-8",
       "Can't write 'Ω' of the password in code page cp866!\n"},
      {{"--charset", "cp866", "chnode", "15", "level", "1", "pktpwd", "Ω"}, "C.UTF-8",
       "Can't write 'Ω' of the packet password in code page cp866!\n"},
      {{"--charset", "cp866", "addarea", "ΩECHO", "d", "a", "echomail", "passthru"}, "C.UTF-8",
       "Can't write 'Ω' of the area name in code page cp866!\n"},
      {{"--charset", "cp866", "addarea", "ECHO", "Ω", "a", "echomail", "passthru"}, "C.UTF-8",
       "Can't write 'Ω' of the area description in code page cp866!\n"},
      {{"--charset", "no-such-set", "check", "node", "all"}, "C.UTF-8", "Unknown character set no-such-set!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[3]);
    CommandDir dir;
    nodetest::expect_output(dir.run(c.args, in_locale(c.locale)), "", c.err, 1);
    EXPECT_FALSE(dir.exists("fastecho.cfg"));
  }
}

TEST(CodePage, EmptyNameIsAnIncompleteLineAndAnEmptyVariableIsUnset) {
  CommandDir dir;
  const RunResult bare = dir.run({"--charset"});
  EXPECT_EQ(bare.exit_code, 1);
  EXPECT_NE(bare.out.find("Usage:"), std::string::npos);
  EXPECT_EQ(dir.run({"--charset=", "check", "node", "all"}).exit_code, 1);
  // An empty TARVIK_CHARSET converts nothing: the bytes stay as typed.
  const std::vector<uint8_t> old_bytes = nodetest::install(dir, node_config(dir));
  nodetest::expect_output(dir.run({"addnode", "25", IVAN_UTF8, "pw", "", "", "1"}, in_locale("C.UTF-8", "")), "", "",
                          0);
  const fixture::Node added = nodetest::new_node(addr(7, 4321, 25), IVAN_UTF8, "PW", 0, 0, 1);
  nodetest::expect_saved(dir, old_bytes, nodetest::with_node(old_bytes, added));
}

TEST(CodePage, ChnodeAndAddareaStoreInTheCodePage) {
  {
    CommandDir dir;
    fixture::Config config = node_config(dir);
    const std::vector<uint8_t> old_bytes = nodetest::install(dir, config);
    // Passwords are upper-cased as FastEcho compares them: ASCII letters only.
    nodetest::expect_output(dir.run({"--charset", "cp866", "chnode", "15", "pwd", "пa", "pktpwd", "Пb"},
                                    in_locale("C.UTF-8")),
                            "", "", 0);
    config.nodes[0].password = "\xAF" "A";
    config.nodes[0].pkt_password = "\x8F" "B";
    nodetest::expect_saved(dir, old_bytes, fixture::build(config));
  }
  {
    CommandDir dir;
    fixture::Config config = areatest::addarea_config(dir);
    const std::vector<uint8_t> old_bytes = areatest::install(dir, config);
    // 52 letters: the description is cut at 51 of them.
    nodetest::expect_output(dir.run({"--charset", "cp866", "addarea", "ECHO", repeated("Эхо", 17) + "Э", "a",
                                     "echomail", "passthru"},
                                    in_locale("C.UTF-8")),
                            "Area description truncated to 51 chars\n", "", 0);
    config.areas.push_back(
        areatest::new_area("ECHO", repeated("\x9D\xE5\xAE", 17), 0, 0, 7, areatest::NO_BOARD, 2));
    areatest::expect_saved(dir, old_bytes, fixture::build(config));
  }
}

TEST(CodePage, ReportsShowTheFileTextsInTheLocale) {
  CommandDir dir;
  fixture::Config config = nodetest::base_config(dir);
  fixture::Area area = nodetest::make_area("ECHO.RU", 0);
  area.description = "\x9D\xE5\xAE";  // "Эхо"
  area.storage = 3;                     // JAM
  area.path = "C:\\\x9D\\BASE";
  fixture::Node node = nodetest::make_node(addr(7, 4321, 15), IVAN_CP866, {0});
  node.password = "\x8F\x80";
  config.nodes = {node};
  config.areas = {area, nodetest::make_area("\x9D.ECHO", 1)};
  nodetest::install(dir, config);

  const RunResult areas = dir.run({"--charset", "cp866", "check", "area", "all"}, in_locale("C.UTF-8"));
  const std::vector<std::string> block = expect::report_blocks(areas.out).at(0);
  EXPECT_EQ(expect::line_of(block, "Descript: "), "Descript: Эхо");
  EXPECT_EQ(expect::line_of(block, "Storage: "), "Storage:  JAM, C:\\Э\\BASE");
  const RunResult nodes = dir.run({"--charset", "cp866", "check", "node", "all"}, in_locale("C.UTF-8"));
  EXPECT_EQ(expect::line_of(expect::report_blocks(nodes.out).at(0), "Passwrd: "), "Passwrd: ПА");
  // A byte that CP437 maps to a letter the locale has not: '?', never the raw byte.
  const RunResult ascii = dir.run({"--charset", "cp437", "check", "area", "all"}, in_locale("C"));
  EXPECT_EQ(expect::line_of(expect::report_blocks(ascii.out).at(0), "Descript: "), "Descript: ???");
  EXPECT_EQ(dir.run({"--charset", "cp866", "list", "areas", "*"}, in_locale("C.UTF-8")).out, "ECHO.RU\nЭ.ECHO\n");
  EXPECT_EQ(dir.run({"--charset", "cp866", "list", "nodes"}, in_locale("C.UTF-8")).out,
            "7:4321/15               active      1 " + IVAN_UTF8 + "\n");
  // Without a code page: the file's bytes.
  const RunResult raw = dir.run({"check", "area", "all"}, in_locale("C.UTF-8"));
  EXPECT_EQ(expect::line_of(expect::report_blocks(raw.out).at(0), "Descript: "), "Descript: \x9D\xE5\xAE");
}

}  // namespace
