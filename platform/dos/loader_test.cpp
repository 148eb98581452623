// The loader: a host program run as the child with what DOS hands a child.
#include "platform/dos/loader.h"

#include <signal.h>

#include <cstring>

#include "platform/dos/com2_line_fixture.h"
#include "platform/dos/test_fixture.h"
#include "platform/pc/uart16550.h"

namespace dos::testing {
namespace {

std::string ChildProgram() {
  const char* bin = std::getenv("DELKOR_TEST_BIN");
  return std::string(bin ? bin : "bin") + "/dos_child";
}

// The loader's rig on a DOS test of its own kind: Base is DosTest or Com2LineTest.
template <class Base>
class LoaderRig : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    pc::SetIntVec(0x21, Int21);
    std::filesystem::copy_file(ChildProgram(), this->dir_ / "CHILD.EXE");
  }

  // Runs C:\CHILD.EXE with the tail through 4B00h, its standard output redirected to
  // OUT.TXT as a DOS program does it (create, duplicate, force, close, run, force back).
  // Returns the DOS error; `code` the 4Dh word.
  uint16_t Run(const std::string& tail, uint16_t& code, uint16_t envSeg = 0,
               const char* program = "C:\\CHILD.EXE") {
    Handle out = 0, saved = 0;
    EXPECT_EQ(Create("OUT.TXT", 0, out), kOk);
    EXPECT_EQ(Duplicate(kStdOut, saved), kOk);
    EXPECT_EQ(ForceDuplicate(out, kStdOut), kOk);
    Close(out);
    // The parameter block at 2000:0000, the tail at 2000:0100, the name at 2000:0200.
    pc::Poke16(0x2000, kExecEnvironment, envSeg);
    pc::Poke32(0x2000, kExecTail, pc::Far(0x2000, 0x100));
    pc::Poke8(0x2000, 0x100, uint8_t(tail.size()));
    for (size_t i = 0; i < tail.size(); ++i)
      pc::Poke8(0x2000, uint16_t(0x101 + i), uint8_t(tail[i]));
    pc::Poke8(0x2000, uint16_t(0x101 + tail.size()), '\r');
    for (size_t i = 0; i <= std::strlen(program); ++i) {
      pc::Poke8(0x2000, uint16_t(0x200 + i), uint8_t(program[i]));
    }
    pc::Regs r;
    r.ax = 0x4B00, r.ds = 0x2000, r.dx = 0x200, r.es = 0x2000, r.bx = 0;
    pc::Intr(0x21, r);
    ForceDuplicate(saved, kStdOut);
    Close(saved);
    pc::Regs c;
    c.ax = 0x4D00;
    pc::Intr(0x21, c);
    code = c.ax;
    return r.carry() ? r.ax : kOk;
  }
};

using LoaderTest = LoaderRig<DosTest>;
using LoaderLineTest = LoaderRig<Com2LineTest>;

TEST_F(LoaderTest, TheChildGetsItsTailSplitAsDosSplitsItItsDirectoryAndEnvironment) {
  std::filesystem::create_directory(dir_ / "WORK");
  ASSERT_EQ(ChangeDir("\\WORK"), kOk);
  // The environment of the parameter block: strings at 3000:0000.
  const char env[] = "GREETING=hello there\0PATH=/usr/bin:/bin\0";
  for (size_t i = 0; i < sizeof env; ++i) pc::Poke8(0x3000, uint16_t(i), uint8_t(env[i]));
  uint16_t code = 0xFFFF;
  // The tail also goes along unsplit, for a command interpreter.
  const std::string tail = " args  \"two words\"\tx cwd env GREETING env DELKOR_TAIL exit 7";
  ASSERT_EQ(Run(tail, code, 0x3000), kOk);
  EXPECT_EQ(code, 0x0007);
  EXPECT_EQ(Content("WORK/OUT.TXT"),
            "[args]\n[two words]\n[x]\n[cwd]\n[env]\n[GREETING]\n[env]\n[DELKOR_TAIL]\n"
            "[exit]\n[7]\n" +
                (dir_ / "WORK").string() + "\nhello there\n" + tail + "\n");
  EXPECT_EQ(Run("exit 1", code), kOk);
  pc::Regs again;
  again.ax = 0x4D00;
  pc::Intr(0x21, again);
  EXPECT_EQ(again.ax, 0);  // the code is given once
}

TEST_F(LoaderTest, HowTheChildEndedAndWhatItWasGiven) {
  uint16_t code = 0;
  // Dispositions this program changed are the host's defaults in the child.
  signal(SIGPIPE, SIG_IGN);
  ASSERT_EQ(Run("signals exit 0", code), kOk);
  signal(SIGPIPE, SIG_DFL);
  EXPECT_EQ(Content("OUT.TXT"), "SIGPIPE default SIGXFSZ default\n");
  ASSERT_EQ(Run("kill", code), kOk);
  EXPECT_EQ(code, kEndCtrlC << 8);
  ASSERT_EQ(Run("exit 300", code), kOk);
  EXPECT_EQ(code, 300 & 0xFF);
  // The child's memory is its own while it runs and DOS's again after.
  EXPECT_EQ(McbOwner(uint16_t(ProgramPsp() + kProgramParagraphs)), kMcbFree);
}

TEST_F(LoaderTest, WhatIsNotAHostProgramIsRefused) {
  MakeFile("TEXT.EXE", "MZ not for this machine");
  chmod(Host("TEXT.EXE").c_str(), 0755);
  MakeFile("NOEXEC.EXE", "#!/bin/sh\n");
  uint16_t code = 0;
  EXPECT_EQ(Run("", code, 0, "C:\\TEXT.EXE"), kBadFormat);
  EXPECT_EQ(Run("", code, 0, "C:\\NOEXEC.EXE"), kBadFormat);
  EXPECT_EQ(Run("", code, 0, "C:\\MISSING.EXE"), kFileNotFound);
  EXPECT_EQ(Run("", code, 0, "C:\\NO\\CHILD.EXE"), kPathNotFound);
  // No memory left for the child.
  uint16_t segment = 0, largest = 0;
  AllocateMemory(0xFFFF, segment, largest);
  ASSERT_EQ(AllocateMemory(largest, segment, largest), kOk);
  EXPECT_EQ(Run("", code, 0), kInsufficientMemory);
  FreeMemory(segment);
}

// The child reaches every wired line by the name in DELKOR_LINES, from descriptor 3 on, also
// when a lower port has none.
TEST_F(LoaderLineTest, TheChildReachesCom2ByNameWithoutCom1) {
  uint16_t code = 0xFFFF;
  ASSERT_EQ(Run("env DELKOR_LINES write 3 hello", code), kOk);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Content("OUT.TXT"), "COM2:3\n");
  EXPECT_EQ(CallerReceives(5), "hello");
}

// After the child the line is the UART's again, and the caller's keys are rewritten again as
// the door's line editor knows them.
TEST_F(LoaderLineTest, AfterTheChildTheLineIsTheDoorsAgain) {
  uint16_t code = 0xFFFF;
  ASSERT_EQ(Run("exit 0", code), kOk);
  CallerSends("\x1BOA");  // Up, as today's terminals send it
  const uint16_t base = host::UartOf(2)->base();
  std::string received;
  IdleUntil([&] {
    while (pc::In8(uint16_t(base + pc::uart::kLsr)) & pc::uart::kLsrDr)
      received += char(pc::In8(uint16_t(base + pc::uart::kRbr)));
    return received.size() >= 3;
  });
  EXPECT_EQ(received, "\x1B[A");
}

}  // namespace
}  // namespace dos::testing
