#include "doorkit/shell/check_path.h"

#include <sys/stat.h>

#include "doorkit/shell/shell_test_rig.h"

namespace {

using shell::testing::ShellTest;

class CheckPathTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    MakeFile("BIN/PROG.EXE");
    MakeFile("BIN/RO.TXT");
    chmod(Host("BIN/RO.TXT").c_str(), 0444);
    MakeFile("SUB/DEEP/NOTE.TXT");
    ASSERT_EQ(dos::ChangeDir("C:\\SUB\\DEEP"), dos::kOk);
  }
};

constexpr PathCheckResult kDirAttr = kAttrDirectoryFound;  // attribute 10h: directory
constexpr PathCheckResult kArchive = 0x2000;               // attribute 20h: archive

TEST_F(CheckPathTest, SplitsValidatesAndCompletesTheSpecification) {
  const std::string longDir = "\\" + std::string(66, 'D') + "\\X";
  struct {
    const char* spec;
    uint16_t options;
    PathCheckResult result;
    const char* fullPath;
  } cases[] = {
      // A drive alone is its current directory.
      {"C:", 0, kHasDrive | kDirAttr, "C:\\SUB\\DEEP\\"},
      {"", 0, kDirAttr, "C:\\SUB\\DEEP\\"},
      {"\\", 0, kHasPath | kDirAttr, "C:\\"},
      // Runs of dots: one, two and three levels.
      {".", 0, kHasPath | kDirAttr, "C:\\SUB\\DEEP\\"},
      {"..", 0, kHasPath | kDirAttr, "C:\\SUB\\"},
      {"...", 0, kHasPath | kDirAttr, "C:\\"},
      {"..\\..\\BIN\\PROG.EXE", 0, kHasPath | kHasName | kHasExtension | kFileFound | kArchive,
       "C:\\BIN\\PROG.EXE"},
      {"..X", 0, kBadName, ""},
      // Files, case kept as written, and read-only.
      {" \tc:\\bin\\prog.exe", 0,
       kHasDrive | kHasPath | kHasName | kHasExtension | kFileFound | kArchive,
       "C:\\BIN\\prog.exe"},
      {"C:\\BIN\\RO.TXT", 0,
       kHasDrive | kHasPath | kHasName | kHasExtension | kFileFound | kArchive | kAttrReadOnlyFound,
       "C:\\BIN\\RO.TXT"},
      {"NOTE.TXT", 0, kHasName | kHasExtension | kFileFound | kArchive, "C:\\SUB\\DEEP\\NOTE.TXT"},
      {"MISSING", 0, kHasName, "C:\\SUB\\DEEP\\MISSING"},
      // Name cut to 8, extension to "." and 3, whatever the characters.
      {"\\LONGNAME123.T.XT", 0, kHasPath | kHasName | kHasExtension, "C:\\LONGNAME.T.X"},
      {"\\BIN\\P*.E?E", 0, kHasPath | kHasName | kHasExtension | kHasWildcard, "C:\\BIN\\P*.E?E"},
      // A directory named as a file: taken as the directory, unless a program is searched.
      {"\\BIN", 0, kHasPath | kDirAttr, "C:\\BIN\\"},
      {"\\BIN", kProgramSearch, kHasPath | kHasName, "C:\\BIN"},
      // Errors.
      {"1:X", 0, kBadDriveLetter, ""},
      {"[:X", 0, kBadDrive, ""},  // accepted as a letter, but no drive has that number
      {"Q:X", 0, kBadDrive, ""},  // unmapped: the critical error is noted
      {"C:\\NOPE\\X", 0, kBadPath, ""},
      {longDir.c_str(), 0, kPathTooLong, ""},
  };
  for (const auto& c : cases) {
    PathParts parts;
    EXPECT_EQ(CheckPath(c.spec, c.options, parts), c.result) << '"' << c.spec << '"';
    EXPECT_EQ(parts.fullPath.str(), c.fullPath) << '"' << c.spec << '"';
  }
}

TEST_F(CheckPathTest, GivesThePartsSeparately) {
  PathParts parts;
  CheckPath("c:..\\..\\bin\\prog.exe", 0, parts);
  EXPECT_EQ(parts.drive.str(), "C:");
  EXPECT_EQ(parts.directory.str(), "\\BIN\\");
  EXPECT_EQ(parts.name.str(), "prog");
  EXPECT_EQ(parts.extension.str(), ".exe");
}

TEST_F(CheckPathTest, PutsBackTheCurrentDirectoryAndTheCriticalErrorHandler) {
  pc::FarPtr handler = pc::GetIntVec(0x24);
  PathParts parts;
  CheckPath("..\\..\\BIN\\PROG.EXE", 0, parts);
  CheckPath("C:\\NOPE\\X", 0, parts);
  CheckPath("Q:X", 0, parts);
  std::string current;
  dos::GetCurrentDir(3, current);
  EXPECT_EQ(current, "SUB\\DEEP");
  EXPECT_EQ(pc::GetIntVec(0x24), handler);
}

}  // namespace
