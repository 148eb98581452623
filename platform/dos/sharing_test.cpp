// Sharing modes between two real processes and between two handles of one process, against
// the DOS SHARE table.
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos/test_fixture.h"

namespace dos::testing {
namespace {

// The fifteen open modes in the order of the table: sharing mode, then access.
constexpr uint8_t kModes[15] = {
    0x00, 0x01, 0x02,  // compatibility R W RW
    0x10, 0x11, 0x12,  // deny all
    0x20, 0x21, 0x22,  // deny write
    0x30, 0x31, 0x32,  // deny read
    0x40, 0x41, 0x42,  // deny none
};

// Rows: the first open; columns: the second. Y granted, N refused, C refused through the
// critical-error handler, 1 / 2 as N / C but granted when the file is read-only.
constexpr const char* kShareTable[15] = {
    "YYYNNN1NNNNN1NN",  // compat R
    "YYYNNNNNNNNNNNN",  // compat W
    "YYYNNNNNNNNNNNN",  // compat RW
    "CCCNNNNNNNNNNNN",  // deny all R
    "CCCNNNNNNNNNNNN",  // deny all W
    "CCCNNNNNNNNNNNN",  // deny all RW
    "2CCNNNYNNNNNYNN",  // deny write R
    "CCCNNNNNNYNNYNN",  // deny write W
    "CCCNNNNNNNNNYNN",  // deny write RW
    "CCCNNNNYNNNNNYN",  // deny read R
    "CCCNNNNNNNYNNYN",  // deny read W
    "CCCNNNNNNNNNNYN",  // deny read RW
    "2CCNNNYYYNNNYYY",  // deny none R
    "CCCNNNNNNYYYYYY",  // deny none W
    "CCCNNNNNNNNNYYY",  // deny none RW
};

int criticalCalls = 0;
uint16_t criticalDi = 0;
void CountingCriticalHandler(pc::Regs& regs) {
  ++criticalCalls;
  criticalDi = regs.di;
  regs.set_al(3);  // Fail
}

struct Outcome {
  uint16_t error;
  bool critical;
};

char Expected(int first, int second, bool readOnly) {
  char cell = kShareTable[first][second];
  if (cell == '1') return readOnly ? 'Y' : 'N';
  if (cell == '2') return readOnly ? 'Y' : 'C';
  return cell;
}

Outcome SecondOpen(uint8_t mode) {
  criticalCalls = 0;
  Handle h;
  uint16_t error = Open("SHARED.DAT", mode, h);
  if (error == kOk) Close(h);
  return {error, criticalCalls > 0};
}

void Check(char expected, const Outcome& got, const std::string& what) {
  switch (expected) {
    case 'Y':
      EXPECT_EQ(got.error, kOk) << what;
      break;
    case 'N':
      EXPECT_EQ(got.error, kSharingViolation) << what;
      EXPECT_FALSE(got.critical) << what;
      break;
    case 'C':
      EXPECT_EQ(got.error, kSharingViolation) << what;
      EXPECT_TRUE(got.critical) << what;
      EXPECT_EQ(criticalDi, 0x0D) << what;
      break;
  }
}

std::string Describe(int first, int second) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "first open %02Xh, second open %02Xh", kModes[first],
                kModes[second]);
  return buf;
}

class SharingTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    MakeFile("shared.dat", "data");
    pc::SetIntVec(0x24, CountingCriticalHandler);
  }

  // Another process opens the file with `mode` and holds it while `body` runs here.
  template <typename Body>
  void WhileOtherProcessHolds(uint8_t mode, Body body) {
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(release[1]);  // or the wait below would never see the end of the pipe
      Handle h;
      uint16_t error = Open("SHARED.DAT", mode, h);
      uint8_t byte = uint8_t(error);
      [[maybe_unused]] ssize_t n = write(ready[1], &byte, 1);
      n = read(release[0], &byte, 1);
      _exit(0);
    }
    close(release[0]);
    uint8_t opened = 0xFF;
    ASSERT_EQ(read(ready[0], &opened, 1), 1);
    ASSERT_EQ(opened, kOk);
    body();
    close(release[1]);
    int status;
    waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1]}) close(fd);
  }
};

TEST_F(SharingTest, BetweenTwoProcessesFollowsTheShareTable) {
  for (int first = 0; first < 15; ++first) {
    WhileOtherProcessHolds(kModes[first], [&] {
      for (int second = 0; second < 15; ++second) {
        Check(Expected(first, second, false), SecondOpen(kModes[second]), Describe(first, second));
      }
    });
  }
}

TEST_F(SharingTest, BetweenTwoHandlesOfOneProgramFollowsTheShareTable) {
  for (int first = 0; first < 15; ++first) {
    Handle held;
    ASSERT_EQ(Open("SHARED.DAT", kModes[first], held), kOk);
    for (int second = 0; second < 15; ++second) {
      Check(Expected(first, second, false), SecondOpen(kModes[second]), Describe(first, second));
    }
    Close(held);
  }
}

TEST_F(SharingTest, ReadOnlyFileLetsCompatibilityReadersMeetDenyWrite) {
  ASSERT_EQ(SetAttributes("SHARED.DAT", kAttrReadOnly), kOk);
  const int readers[] = {0, 6, 12};  // compat R, deny write R, deny none R
  for (int first : readers) {
    WhileOtherProcessHolds(kModes[first], [&] {
      for (int second : readers) {
        Check(Expected(first, second, true), SecondOpen(kModes[second]),
              Describe(first, second) + " (read-only file)");
      }
    });
  }
}

TEST_F(SharingTest, MarkersGoWhenTheHandleClosesOrTheHolderDies) {
  WhileOtherProcessHolds(kDenyAll | kAccessRead,
                         [] { EXPECT_EQ(SecondOpen(kDenyNone).error, kSharingViolation); });
  EXPECT_EQ(SecondOpen(kDenyAll | kAccessReadWrite).error, kOk);

  Handle h;
  ASSERT_EQ(Open("SHARED.DAT", kDenyAll | kAccessRead, h), kOk);
  EXPECT_EQ(SecondOpen(kDenyNone).error, kSharingViolation);
  Close(h);
  EXPECT_EQ(SecondOpen(kDenyNone).error, kOk);
}

TEST_F(SharingTest, RefusedCreateDeleteAndRenameLeaveTheFileAlone) {
  WhileOtherProcessHolds(kDenyWrite | kAccessRead, [] {
    Handle h;
    EXPECT_EQ(Create("SHARED.DAT", 0, h), kSharingViolation);
    EXPECT_EQ(Delete("SHARED.DAT"), kSharingViolation);
    EXPECT_EQ(Rename("SHARED.DAT", "OTHER.DAT"), kSharingViolation);
  });
  EXPECT_EQ(Content("shared.dat"), "data");
  EXPECT_EQ(Delete("SHARED.DAT"), kOk);
}

TEST_F(SharingTest, RetryFromTheCriticalErrorHandlerOpensOnceTheOtherCloses) {
  static Handle blocker;
  ASSERT_EQ(Open("SHARED.DAT", kDenyWrite | kAccessRead, blocker), kOk);
  pc::SetIntVec(0x24, [](pc::Regs& regs) {
    Close(blocker);  // the other side lets go; Retry now succeeds
    regs.set_al(1);
  });
  Handle h;
  EXPECT_EQ(Open("SHARED.DAT", kShareCompat | kAccessReadWrite, h), kOk);
}

// A file another program puts in the old one's place while an open is under way (here from
// the critical-error handler, between the open and the sharing check): the handle stands for
// the file the name holds now and carries the markers on it, not on the file that was there.
TEST_F(SharingTest, AnOpenMeetingAFileReplacedUnderItsNameTakesTheNewFile) {
  static Handle blocker;
  static std::string shared, replacement;
  shared = Host("shared.dat");
  replacement = Host("NEW.TMP");
  MakeFile("NEW.TMP", "new data");
  ASSERT_EQ(Open("SHARED.DAT", kDenyWrite | kAccessRead, blocker), kOk);
  pc::SetIntVec(0x24, [](pc::Regs& regs) {
    const bool replaced = rename(replacement.c_str(), shared.c_str()) == 0;
    regs.set_al(replaced ? 1 : 3);  // Retry once it is replaced, else Fail
  });
  Handle h, other;
  ASSERT_EQ(Open("SHARED.DAT", kShareCompat | kAccessReadWrite, h), kOk);
  char buf[16];
  uint16_t done;
  ASSERT_EQ(Read(h, buf, sizeof buf, done), kOk);
  EXPECT_EQ(std::string(buf, done), "new data");
  EXPECT_EQ(Open("SHARED.DAT", kDenyAll | kAccessRead, other), kSharingViolation);
}

}  // namespace
}  // namespace dos::testing
