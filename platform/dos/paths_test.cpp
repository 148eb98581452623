// Drives, case-insensitive names, confinement to the drive's directory, and the critical-error
// path of an unmapped drive.
#include "platform/dos/test_fixture.h"

namespace dos::testing {
namespace {

class PathsTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    MakeFile("Readme.txt", "top");
    MakeFile("Bbs/Node1/Door.cfg", "cfg");
    MakeFile("files/list.txt", "d");
    SetDrives({{'C', root_}, {'D', Host("files")}}, root_);
  }
};

TEST_F(PathsTest, NamesResolveWithoutRegardToCaseAndStayInsideTheDrive) {
  struct Case {
    const char* dosName;
    uint16_t error;
    const char* host;  // relative to the temporary root
  } cases[] = {
      {"README.TXT", kOk, "Readme.txt"},
      {"c:\\bbs\\NODE1\\door.CFG", kOk, "Bbs/Node1/Door.cfg"},
      {"C:/Bbs/node1/DOOR.cfg", kOk, "Bbs/Node1/Door.cfg"},
      {"BBS\\.\\NODE1\\..\\NODE1\\DOOR.CFG", kOk, "Bbs/Node1/Door.cfg"},
      {"..\\..\\..\\README.TXT", kOk, "Readme.txt"},  // ".." at the root stays there
      {"C:\\BBS\\..\\..\\..\\..\\etc\\passwd", kPathNotFound, nullptr},
      {"D:\\..\\README.TXT", kFileNotFound, nullptr},  // D's root is files/, not above it
      {"D:LIST.TXT", kOk, "files/list.txt"},
      {"NOPE\\README.TXT", kPathNotFound, nullptr},
      {"README.TXT\\X", kPathNotFound, nullptr},
      {"NOPE.TXT", kFileNotFound, nullptr},
      {"BAD|NAME", kPathNotFound, nullptr},
      {"", kPathNotFound, nullptr},
      {"1:\\X", kInvalidDrive, nullptr},
  };
  for (const auto& c : cases) {
    HostPath path;
    EXPECT_EQ(ResolvePath(c.dosName, Need::kExisting, path), c.error) << c.dosName;
    if (c.host) {
      EXPECT_EQ(path.path, Host(c.host)) << c.dosName;
    }
  }
}

TEST_F(PathsTest, NewFilesTakeTheNameAsWrittenAndAreFoundInAnyCase) {
  Handle h;
  ASSERT_EQ(Create("bbs\\NewFile.TXT", 0, h), kOk);
  Close(h);
  EXPECT_TRUE(HostExists("Bbs/NewFile.TXT"));
  ASSERT_EQ(Open("BBS\\NEWFILE.TXT", kAccessRead, h), kOk);
  Close(h);
  // Writing an existing name in another case reaches the existing file.
  ASSERT_EQ(Create("readme.TXT", 0, h), kOk);
  Close(h);
  EXPECT_FALSE(HostExists("readme.TXT"));
  EXPECT_EQ(Content("Readme.txt"), "");
}

TEST_F(PathsTest, EachDriveKeepsItsOwnCurrentDirectory) {
  std::string dir;
  ASSERT_EQ(ChangeDir("bbs\\node1"), kOk);
  ASSERT_EQ(GetCurrentDir(0, dir), kOk);
  EXPECT_EQ(dir, "Bbs\\Node1");
  HostPath path;
  ASSERT_EQ(ResolvePath("DOOR.CFG", Need::kExisting, path), kOk);

  ASSERT_EQ(MakeDir("D:\\SUB"), kOk);
  ASSERT_EQ(ChangeDir("D:\\SUB"), kOk);
  ASSERT_EQ(GetCurrentDir(3, dir), kOk);  // 1 = A, so 3 = C
  EXPECT_EQ(dir, "Bbs\\Node1");
  ASSERT_EQ(GetCurrentDir(4, dir), kOk);
  EXPECT_EQ(dir, "SUB");
  EXPECT_EQ(CurrentDrive(), 2);
  SetCurrentDrive(3);
  EXPECT_EQ(CurrentDrive(), 3);
  SetCurrentDrive(16);  // unmapped: ignored, as DOS does
  EXPECT_EQ(CurrentDrive(), 3);

  EXPECT_EQ(ChangeDir("C:\\README.TXT"), kPathNotFound);
  EXPECT_EQ(RemoveDir("D:\\SUB"), kCurrentDirectory);
  ASSERT_EQ(ChangeDir("D:\\"), kOk);
  EXPECT_EQ(RemoveDir("D:\\SUB"), kOk);
}

TEST_F(PathsTest, StartsOnTheDriveHoldingTheProcessDirectory) {
  SetDrives({{'C', root_}, {'E', Host("Bbs")}}, Host("Bbs/Node1"));
  EXPECT_EQ(CurrentDrive(), 4);  // E, the deeper root
  std::string dir;
  ASSERT_EQ(GetCurrentDir(0, dir), kOk);
  EXPECT_EQ(dir, "Node1");
  EXPECT_EQ(DosNameOf(Host("Bbs/Node1/Door.cfg")), "E:\\Node1\\Door.cfg");
  EXPECT_EQ(DosNameOf(Host("Readme.txt")), "C:\\Readme.txt");
}

// The critical-error handler the program installs: records what DOS passed, answers `reply`.
uint8_t reply = 3;
pc::Regs seen;
int calls = 0;
void RecordingHandler(pc::Regs& regs) {
  seen = regs;
  ++calls;
  if (calls == 2 && reply == 1) SetDrives({{'C', "/"}, {'Q', "/"}}, "/");  // "disk inserted"
  regs.set_al(reply);
}

TEST_F(PathsTest, AnUnmappedDriveGoesThroughTheCriticalErrorHandler) {
  Handle h;
  // The default handler answers Fail: the call fails with "fail on INT 24h".
  EXPECT_EQ(Open("Q:\\X.DAT", kAccessRead, h), kFailOnInt24);
  EXPECT_EQ(LastError(), kFailOnInt24);

  pc::SetIntVec(0x24, RecordingHandler);
  struct Case {
    uint8_t reply;
    uint16_t error;
    int calls;
  } cases[] = {
      {3, kFailOnInt24, 1},  // Fail
      {0, kFailOnInt24, 1},  // Ignore is not allowed here: it becomes Fail
      {1, kOk, 2},           // Retry, and the drive is there the second time
  };
  for (const auto& c : cases) {
    reply = c.reply;
    calls = 0;
    std::string dir;
    EXPECT_EQ(GetCurrentDir(17, dir), c.error) << int(c.reply);  // 17 = Q
    EXPECT_EQ(calls, c.calls) << int(c.reply);
    EXPECT_EQ(seen.ah(), 0x18);  // disk error, Retry and Fail allowed
    EXPECT_EQ(seen.al(), 16);    // the drive, 0 = A
    EXPECT_EQ(seen.di, 0x02);    // drive not ready
  }
}

}  // namespace
}  // namespace dos::testing
