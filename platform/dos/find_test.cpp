// Directory search with wildcards and the attribute filter, directly and through int 21h.
#include <cstring>

#include "platform/dos/test_fixture.h"

namespace dos::testing {
namespace {

TEST(MatchesPattern, FollowsDosWildcardsOnEightDotThree) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"README.TXT", "*.*", true},
      {"README", "*.*", true},
      {"README.TXT", "*.TXT", true},
      {"README.TXT", "*.TX", false},
      {"README.TXT", "READ*.*", true},
      {"README.TXT", "R*ME.TXT", true},  // "*" ends the field
      {"README.TXT", "?EADME.T?T", true},
      {"README.TXT", "README.???", true},
      {"README", "README.???", true},
      {"README.TXT", "readme.txt", true},
      {"READMEX.TXT", "README?.TXT", true},
      {"README.TXT", "README?.TXT", true},
      {"README.TXT", "README", false},
      {"A.B", "*", false},                 // no extension in the pattern: none in the name
      {"LONGFILENAME.TXT", "*.*", false},  // no 8.3 name
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
  }
}

class FindTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    MakeFile("readme.txt", "12345");
    MakeFile("NOTES.TXT");
    MakeFile("notes.bak");
    MakeFile("Long-file-name.text");
    MakeFile("SUB/INNER.TXT");
  }

  std::vector<std::string> All(const char* pattern, uint16_t attr) {
    std::vector<std::string> names;
    SearchRec rec;
    for (uint16_t e = FindFirst(pattern, attr, rec); e == kOk; e = FindNext(rec)) {
      names.push_back(rec.name);
    }
    EXPECT_EQ(LastError(), kNoMoreFiles);
    return names;
  }
};

TEST_F(FindTest, FindsMatchingNamesInUpperCaseWithTheAttributeFilter) {
  using V = std::vector<std::string>;
  EXPECT_EQ(All("*.TXT", 0), (V{"NOTES.TXT", "README.TXT"}));
  EXPECT_EQ(All("*.*", 0), (V{"NOTES.BAK", "NOTES.TXT", "README.TXT"}));
  EXPECT_EQ(All("C:\\*.*", kAttrDirectory), (V{"NOTES.BAK", "NOTES.TXT", "README.TXT", "SUB"}));
  EXPECT_EQ(All("sub\\*.*", kAttrDirectory), (V{".", "..", "INNER.TXT"}));
  EXPECT_EQ(All("SUB/I*.*", 0), (V{"INNER.TXT"}));
  EXPECT_EQ(All("NOTES.?A?", 0), (V{"NOTES.BAK"}));
  EXPECT_EQ(All("SUB\\INNER", 0), V{});  // "INNER" is INNER with no extension
  SearchRec rec;
  EXPECT_EQ(FindFirst("*.EXE", 0, rec), kNoMoreFiles);
  EXPECT_EQ(FindFirst("NOPE\\*.*", 0, rec), kPathNotFound);
  EXPECT_EQ(FindFirst("*.*", kAttrVolume, rec), kNoMoreFiles);
}

TEST_F(FindTest, FillsTheTransferAreaThroughInt21) {
  pc::SetIntVec(0x21, Int21);
  pc::Regs r;
  r.ax = 0x1A00;  // set DTA 2000:0100
  r.ds = 0x2000;
  r.dx = 0x0100;
  pc::Intr(0x21, r);
  const char pattern[] = "READ*.TXT";
  std::memcpy(pc::M().Memory() + pc::Linear(0x3000, 0), pattern, sizeof pattern);
  r = {};
  r.ax = 0x4E00;
  r.cx = 0;
  r.ds = 0x3000;
  r.dx = 0;
  pc::Intr(0x21, r);
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(pc::Peek8(0x2000, 0x0100 + 21), kAttrArchive);
  EXPECT_EQ(pc::Peek32(0x2000, 0x0100 + 26), 5u);
  EXPECT_STREQ(reinterpret_cast<const char*>(pc::M().Memory() + pc::Linear(0x2000, 0x011E)),
               "README.TXT");
  r = {};
  r.ax = 0x4F00;
  pc::Intr(0x21, r);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, kNoMoreFiles);
}

}  // namespace
}  // namespace dos::testing
