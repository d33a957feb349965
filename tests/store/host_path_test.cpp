// DOS paths from the configuration mapped onto this host's directory tree.
#include "store/host_path.h"

#include "store/path_test_support.h"

#include "harness/command_run.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using pathtest::ScopedCwd;
using pathtest::ScopedEnv;
using pathtest::TempDir;

namespace {

std::string mapped(std::string_view dos_path, MissingDirs missing = MissingDirs::keep) {
  std::string host = "untouched";
  std::string variable;
  EXPECT_TRUE(map_host_path(dos_path, missing, host, variable)) << dos_path;
  return host;
}

TEST(HostPath, DriveLettersAndCase) {
  SKIP_ON_WINDOWS("drive letters are native on Windows (no TARVIK_DRIVE_X), drive letters and letter case are native on Windows");
  TempDir tmp;
  tmp.make_dirs("FE/SEM");
  tmp.make_dirs("Mail/Echo");
  tmp.make_dirs("both/DUP");
  tmp.make_dirs("both/dup");
  ScopedEnv drive_c("TARVIK_DRIVE_C", tmp.path());
  ScopedEnv drive_e("TARVIK_DRIVE_E", tmp.path() + "/");
  const std::string root = tmp.path();

  struct Case {
    std::string dos_path;
    std::string expected;
  } const cases[] = {
      {"C:\\FE\\SEM", root + "/FE/SEM"},
      {"c:\\fe\\sem", root + "/FE/SEM"},        // the drive letter in either case, the names as on disk
      {"C:\\MAIL\\ECHO", root + "/Mail/Echo"},  // whatever case the disk has
      {"C:\\FE\\SEM\\", root + "/FE/SEM"},      // a trailing backslash adds nothing
      {"C:\\\\FE\\\\SEM", root + "/FE/SEM"},
      {"C:/FE/SEM", root + "/FE/SEM"},
      {"C:FE", root + "/FE"},
      {"C:\\", root},
      {"C:", root},
      {"E:\\FE", root + "/FE"},                 // a drive directory given with its separator
      // Missing names are kept as written, behind the parts that exist.
      {"C:\\fe\\NEW\\Sub", root + "/FE/NEW/Sub"},
      // An exact match wins; among other-case matches the first in byte order.
      {"C:\\BOTH\\dup", root + "/both/dup"},
      {"C:\\BOTH\\Dup", root + "/both/DUP"},
      // Without a drive the path is the host's own.
      {root + "\\fe\\sem", root + "/FE/SEM"},
  };
  for (const Case& c : cases) EXPECT_EQ(mapped(c.dos_path), c.expected) << c.dos_path;
  EXPECT_FALSE(tmp.exists("FE/NEW")) << "keep must not create directories";
}

TEST(HostPath, DriveWithoutVariable) {
  SKIP_ON_WINDOWS("drive letters are native on Windows (no TARVIK_DRIVE_X), drive letters and letter case are native on Windows");
  ScopedEnv unset("TARVIK_DRIVE_Q", std::nullopt);
  ScopedEnv empty("TARVIK_DRIVE_R", "");
  struct Case {
    const char* dos_path;
    const char* variable;
  } const cases[] = {
      {"Q:\\FE\\SEM", "TARVIK_DRIVE_Q"},
      {"q:\\fe", "TARVIK_DRIVE_Q"},
      {"Q:", "TARVIK_DRIVE_Q"},
      {"R:\\FE", "TARVIK_DRIVE_R"},
  };
  for (const Case& c : cases) {
    for (MissingDirs missing : {MissingDirs::keep, MissingDirs::create}) {
      std::string host;
      std::string variable;
      EXPECT_FALSE(map_host_path(c.dos_path, missing, host, variable)) << c.dos_path;
      EXPECT_EQ(variable, c.variable) << c.dos_path;
    }
  }
}

TEST(HostPath, CreatesMissingDirectoriesInsideExistingOnes) {
  SKIP_ON_WINDOWS("drive letters are native on Windows (no TARVIK_DRIVE_X), drive letters and letter case are native on Windows");
  TempDir tmp;
  tmp.make_dirs("msgbase");
  tmp.write_file("plain");
  ScopedEnv drive("TARVIK_DRIVE_D", tmp.path());

  EXPECT_EQ(mapped("D:\\MSGBASE\\JAM\\ECHO\\", MissingDirs::create), tmp.at("msgbase/JAM/ECHO"));
  EXPECT_EQ(tmp.list(), (std::vector<std::string>{"msgbase", "plain"})) << "no second MSGBASE beside msgbase";
  EXPECT_TRUE(tmp.is_dir("msgbase/JAM/ECHO"));

  // A second run finds what the first one made, in any case.
  EXPECT_EQ(mapped("d:\\msgbase\\jam\\echo\\more", MissingDirs::create), tmp.at("msgbase/JAM/ECHO/more"));
  EXPECT_TRUE(tmp.is_dir("msgbase/JAM/ECHO/more"));

  // A file in the way makes the directories below it impossible; the mapping
  // still answers and leaves the failure to whoever uses the directory.
  EXPECT_EQ(mapped("D:\\PLAIN\\SUB", MissingDirs::create), tmp.at("plain/SUB"));
}

TEST(HostPath, RelativePathsAndEmpty) {
  SKIP_ON_WINDOWS("drive letters and letter case are native on Windows");
  TempDir tmp;
  tmp.make_dirs("Sem");
  ScopedCwd cwd(tmp.path());

  EXPECT_EQ(mapped("sem"), "Sem");
  EXPECT_EQ(mapped("SEM\\"), "Sem");
  EXPECT_EQ(mapped("sem\\New"), "Sem/New");
  EXPECT_EQ(mapped(".\\SEM"), "./Sem");
  EXPECT_EQ(mapped("msg\\area", MissingDirs::create), "msg/area");
  EXPECT_TRUE(tmp.is_dir("msg/area"));
  EXPECT_EQ(mapped(""), "");
  EXPECT_EQ(mapped("\\"), "/");
}

}  // namespace
