// Handles as entries of the PSP's handle table: duplicates, forced duplicates and a program
// that works on the table itself.
#include "platform/dos/psp.h"
#include "platform/dos/test_fixture.h"

namespace dos::testing {
namespace {

class HandleTableTest : public DosTest {
 protected:
  uint8_t Slot(Handle h) { return pc::Peek8(CurrentPsp(), uint16_t(kPspHandles + h)); }
  std::string ReadAt(Handle h, uint16_t n) {
    std::string s(n, '\0');
    uint16_t done = 0;
    Read(h, s.data(), n, done);
    s.resize(done);
    return s;
  }
};

TEST_F(HandleTableTest, DuplicatesShareOneOpenFileUntilTheLastCloses) {
  MakeFile("A.TXT", "abcdef");
  Handle h = 0, copy = 0;
  ASSERT_EQ(Open("A.TXT", kAccessRead, h), kOk);
  ASSERT_EQ(Duplicate(h, copy), kOk);
  EXPECT_EQ(copy, h + 1);
  EXPECT_EQ(Slot(copy), Slot(h));
  EXPECT_EQ(ReadAt(h, 2), "ab");
  EXPECT_EQ(ReadAt(copy, 2), "cd");  // one file position
  EXPECT_EQ(Close(h), kOk);
  EXPECT_EQ(Slot(h), kHandleClosed);
  EXPECT_EQ(ReadAt(copy, 2), "ef");
  EXPECT_EQ(Close(copy), kOk);
  EXPECT_EQ(Delete("A.TXT"), kOk);  // nothing holds it open any more
}

TEST_F(HandleTableTest, AForcedDuplicateClosesWhatTheTargetHeld) {
  MakeFile("IN.TXT", "input");
  Handle in = 0, out = 0;
  ASSERT_EQ(Open("IN.TXT", kAccessRead, in), kOk);
  ASSERT_EQ(Create("OUT.TXT", 0, out), kOk);
  ASSERT_EQ(ForceDuplicate(in, out), kOk);
  EXPECT_EQ(ReadAt(out, 5), "input");
  EXPECT_EQ(Delete("OUT.TXT"), kOk);  // its own open was closed
  EXPECT_EQ(ForceDuplicate(in, 20), kInvalidHandle);
  EXPECT_EQ(ForceDuplicate(19, 7), kInvalidHandle);
  Close(out);
  Close(in);
}

TEST_F(HandleTableTest, TheTableInMemoryIsWhatDosUses) {
  MakeFile("A.TXT", "abc");
  Handle h = 0;
  ASSERT_EQ(Open("A.TXT", kAccessRead, h), kOk);
  uint16_t psp = CurrentPsp();
  // Closed by writing 0FFh into the entry, found again when it is put back.
  uint8_t saved = Slot(h);
  pc::Poke8(psp, uint16_t(kPspHandles + h), kHandleClosed);
  uint16_t done;
  char c;
  EXPECT_EQ(Read(h, &c, 1, done), kInvalidHandle);
  pc::Poke8(psp, uint16_t(kPspHandles + h), saved);
  EXPECT_EQ(ReadAt(h, 1), "a");
  // A table elsewhere, of another size.
  for (uint16_t i = 0; i < 30; ++i) pc::Poke8(0x3000, i, kHandleClosed);
  pc::Poke8(0x3000, 25, saved);
  pc::Poke16(psp, kPspHandleCount, 30);
  pc::Poke32(psp, kPspHandleTable, pc::Far(0x3000, 0));
  EXPECT_EQ(ReadAt(25, 1), "b");
  EXPECT_EQ(Read(h, &c, 1, done), kInvalidHandle);
  pc::Poke16(psp, kPspHandleCount, 20);
  pc::Poke32(psp, kPspHandleTable, pc::Far(psp, kPspHandles));
  Close(h);
}

TEST_F(HandleTableTest, DeviceNamesOpenDevicesInAnyDirectory) {
  struct Case {
    const char* name;
    HandleKind kind;
    int port;
  };
  const Case devices[] = {
      {"CON", HandleKind::kConsole, 0},           {"nul", HandleKind::kNull, 0},
      {"C:\\TMP\\PRN.TXT", HandleKind::kNull, 0}, {"aux", HandleKind::kComPort, 1},
      {"COM1", HandleKind::kComPort, 1},          {"com2.log", HandleKind::kComPort, 2},
      {"D:COM3", HandleKind::kComPort, 3},        {"COM4", HandleKind::kComPort, 4},
  };
  Handle h = 0;
  for (const Case& c : devices) {
    ASSERT_EQ(Open(c.name, kAccessReadWrite, h), kOk) << c.name;
    EXPECT_EQ(TargetOf(h).kind, c.kind) << c.name;
    EXPECT_EQ(TargetOf(h).port, c.port) << c.name;
    Close(h);
  }
  // Names that only look like devices are files.
  for (const char* name : {"COM5", "COM0", "COM", "COM12", "AUXX", "NULL"}) {
    ASSERT_EQ(Create(name, 0, h), kOk) << name;
    EXPECT_EQ(TargetOf(h).kind, HandleKind::kFile) << name;
    EXPECT_TRUE(HostExists(name)) << name;
    Close(h);
  }
  ASSERT_EQ(Open("C:\\NOWHERE\\nul.txt", kAccessReadWrite, h), kOk);
  uint16_t done = 0;
  EXPECT_EQ(Write(h, "x", 1, done), kOk);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(HostExists("nul.txt"));
  Close(h);
  ASSERT_EQ(Create("COM3", 0, h), kOk);
  EXPECT_EQ(TargetOf(h).kind, HandleKind::kComPort);
  EXPECT_EQ(TargetOf(h).port, 3);
  EXPECT_EQ(Write(h, "x", 1, done), kOk);
  EXPECT_EQ(done, 0);  // no line wired there
  Close(h);
}

}  // namespace
}  // namespace dos::testing
