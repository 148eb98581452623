#include "doorkit/shell/door_shell.h"

#include <filesystem>
#include <limits>
#include <string>

#include "comm/comm_test_fixture.h"
#include "doorkit/io/door_state.h"
#include "doorkit/shell/shell_test_rig.h"
#include "platform/dos/loader.h"

namespace {

using shell::testing::ShellTest;

TEST_F(ShellTest, ResolutionFailuresComeBackBeforeAnythingRuns) {
  MakeFile("BIN/TOOL.EXE");
  MakeFile("BIN/JOB.BAT");
  SetEnvironment({"PATH=C:\\BIN"});
  struct {
    const char* program;
    const char* parameters;
    uint16_t result;
  } cases[] = {
      {"NOSUCH", "", kProgramNotFound},
      {"Q:TOOL", "", 0x0201},
      {"..X", "", 0x0203},
      {"T*", "", 0x0203},
      {"1:TOOL", "", 0x0204},
      {"", "", 0x0207},     // no interpreter for the interpreter itself
      {"JOB", "", 0x0207},  // nor for a batch file
      {"TOOL", ">a >b", kRedirectionFailed},
      {"TOOL", "x >", kRedirectionFailed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunProgram(c.program, c.parameters, 0x0207, 0xFFFF, true), c.result) << c.program;
  }
}

TEST_F(ShellTest, DoorShellInLocalModeTouchesNoPort) {
  doorState.localMode = true;
  doorPort = nullptr;  // any port operation would fault
  EXPECT_EQ(DoorShell(""), 0x0207);
  EXPECT_EQ(DoorShell("DIR"), 0x0207);
}

TEST_F(ShellTest, DoorSetEnvReachesTheTableNotTheDoorsOwnEnvironment) {
  SetEnvironment({"PROMPT=$p$g"});
  DoorSetEnv("PROMPT=Type EXIT to return$_$p$g");
  EXPECT_EQ(GetEnvValue("PROMPT").str(), "Type EXIT to return$_$p$g");
  EXPECT_EQ(dos::EnvStrings()[0], "PROMPT=$p$g");
}

// A remote caller's port at COM1, a 16550 on a line the test controls, and a host test program
// as the command interpreter.
class DoorShellPortTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    pc::SetIntVec(0x21, dos::Int21);
    machine_.MapPorts(0x3F8, 8, &uart_);
    uart_.ConnectIrq(&irq4_);
    uart_.AttachLine(&line_);
    machine_.AddIdleSource(&uart_);
    SetComHeapLimit(std::numeric_limits<size_t>::max());
    PortSlots = {};
    UartDriverStartUp();
    InstallUartDriver();
    PortOps.OpenWithLine(doorPort, 0, 9600, 0, 8, 1, 100, 100, kUartDefaultOptions);
    ASSERT_NE(doorPort, nullptr);
    doorState.localMode = false;
    const char* bin = std::getenv("DELKOR_TEST_BIN");
    std::filesystem::copy_file(std::string(bin ? bin : "bin") + "/dos_child", dir_ / "CHILD.EXE");
    SetEnvironment({"COMSPEC=C:\\CHILD.EXE", "TMP=C:\\"});
    ShellStartUp();
    shown = this;
  }
  void TearDown() override {
    dos::SetChildWatcher(nullptr);
    PortOps.ClosePort(doorPort);
    doorState = DoorState();
    machine_.RemoveIdleSource(&uart_);
    InstallNullDriver();
    ShellTest::TearDown();
  }

 public:
  // What reaches the door's receive ring when a character comes off the wire.
  std::string Arrive(char c) {
    uart_.ReceiveWire(uint8_t(c));
    pc::Service();
    std::string taken;
    while (PortOps.RxWaiting(doorPort)) {
      uint8_t got;
      PortOps.ReadChar(doorPort, got);
      taken += char(got);
    }
    return taken;
  }

  static DoorShellPortTest* shown;
  static std::string duringChild;
  static pc::FarPtr vectorDuringChild;
  pc::IrqWire irq4_{machine_.Pics(), 4};
  comm_test::FakeLine line_;
  pc::Uart16550 uart_{0x3F8};
};
DoorShellPortTest* DoorShellPortTest::shown;
std::string DoorShellPortTest::duringChild;
pc::FarPtr DoorShellPortTest::vectorDuringChild;

// While the child runs the port's interrupts are off and its vector is the one found at the
// open; after it the door receives again.
TEST_F(DoorShellPortTest, ThePortIsSilencedWhileTheChildRunsAndServesTheDoorAfter) {
  pc::FarPtr doorVector = pc::GetIntVec(0x0C);
  dos::SetChildWatcher([] {
    if (!duringChild.empty()) return;
    duringChild = shown->Arrive('x') + "-";
    vectorDuringChild = pc::GetIntVec(0x0C);
  });
  EXPECT_EQ(DoorShell("exit 4"), 0x0004);
  EXPECT_EQ(duringChild, "-");
  EXPECT_EQ(vectorDuringChild, doorPort->SavedState.vector);
  EXPECT_NE(vectorDuringChild, doorVector);
  EXPECT_EQ(pc::GetIntVec(0x0C), doorVector);
  std::string after = Arrive('y');  // what came in meanwhile is not promised to the door
  EXPECT_TRUE(after.ends_with('y')) << after;
}

TEST_F(DoorShellPortTest, TheCommandRunsThroughTheInterpreterWithItsRedirection) {
  EXPECT_EQ(DoorShell("args >LIST.TXT"), 0);
  EXPECT_EQ(Content("LIST.TXT"), "[/C]\n[args]\n");
}

}  // namespace
