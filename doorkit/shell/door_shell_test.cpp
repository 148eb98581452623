#include "doorkit/shell/door_shell.h"

#include "doorkit/io/door_state.h"
#include "doorkit/shell/shell_test_rig.h"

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

}  // namespace
