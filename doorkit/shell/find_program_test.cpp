#include "doorkit/shell/find_program.h"

#include "doorkit/shell/check_path.h"

#include "doorkit/shell/shell_test_rig.h"

namespace {

using shell::testing::ShellTest;

class FindProgramTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    MakeFile("WORK/PROG.BAT");
    MakeFile("WORK/PROG.EXE");
    MakeFile("WORK/NOTES.TXT");
    MakeFile("WORK/SUB/README");
    MakeFile("TOOLS/PROG.COM");
    MakeFile("TOOLS/PROG.EXE");
    MakeFile("TOOLS/RUN.BAT");
    MakeFile("TOOLS/ZIP.EXE");
    MakeFile("OTHER/ZIP.EXE");
    dos::ChangeDir("C:\\WORK");
  }
};

TEST_F(FindProgramTest, ResolvesTheNameToAFullPath) {
  SetEnvironment({"PATH=Q:\\;;C:\\NOPE;C:\\TOOLS;C:\\OTHER\\"});
  struct {
    const char* name;
    ProgramKind kind;
    const char* path;
  } cases[] = {
      {"PROG", kLoadedDirectly, "C:\\WORK\\PROG.EXE"},            // .EXE before .BAT
      {"\\TOOLS\\PROG", kLoadedDirectly, "C:\\TOOLS\\PROG.COM"},  // .COM before both
      {"prog.bat", kBatchFile, "C:\\WORK\\prog.bat"},
      {"NOTES.TXT", kLoadedDirectly, "C:\\WORK\\NOTES.TXT"},  // any explicit extension runs
      // Along PATH: a missing drive or directory is skipped, the first entry that has it wins.
      {"ZIP", kLoadedDirectly, "C:\\TOOLS\\ZIP.EXE"},
      {"run.bat", kBatchFile, "C:\\TOOLS\\run.bat"},
      // An explicit location is never searched further.
      {"SUB\\ZIP", kNotFound, "C:\\WORK\\SUB\\ZIP"},
      {"C:ZIP", kNotFound, "C:\\WORK\\ZIP"},
      {"NOSUCH", kNotFound, "C:\\OTHER\\NOSUCH"},  // the last candidate tried
      {"P?OG", kBadName, "C:\\WORK\\P?OG"},
      {"\\TOOLS\\", kBadName, "C:\\TOOLS\\"},
      {"Q:PROG", kBadDrive, ""},
      {"", kNoInterpreter, ""},
  };
  for (const auto& c : cases) {
    PString<255> name = c.name;
    EXPECT_EQ(FindProgram(name), c.kind) << '"' << c.name << '"';
    EXPECT_EQ(name.str(), c.path) << '"' << c.name << '"';
  }
}

TEST_F(FindProgramTest, TakesTheInterpreterFromComspec) {
  MakeFile("DOS/SHELL.COM");
  SetEnvironment({"COMSPEC=  C:\\DOS\\SHELL.COM /E:512  /P"});
  ResolveInterpreter();
  EXPECT_EQ(InterpreterPath.str(), "C:\\DOS\\SHELL.COM");
  EXPECT_EQ(InterpreterArgs.str(), "/E:512  /P ");
  PString<255> none;
  EXPECT_EQ(FindProgram(none), kInterpreterItself);

  SetEnvironment({"COMSPEC=C:\\DOS\\SHELL"});  // the extensions are tried
  ResolveInterpreter();
  EXPECT_EQ(InterpreterPath.str(), "C:\\DOS\\SHELL.COM");
  EXPECT_EQ(InterpreterArgs.str(), "");
}

TEST_F(FindProgramTest, FallsBackToCommandComAndKeepsWhatItFound) {
  MakeFile("TOOLS/COMMAND.COM");
  MakeFile("DOS/OTHER.COM");
  SetEnvironment({"COMSPEC=C:\\DOS\\GONE.COM /E:512", "PATH=C:\\TOOLS"});
  ResolveInterpreter();
  EXPECT_EQ(InterpreterPath.str(), "C:\\TOOLS\\COMMAND.COM");
  EXPECT_EQ(InterpreterArgs.str(), "");
  SetEnvString("COMSPEC=C:\\WORK\\PROG.EXE");
  ResolveInterpreter();  // found once, kept for the rest of the run
  EXPECT_EQ(InterpreterPath.str(), "C:\\TOOLS\\COMMAND.COM");
}

TEST_F(FindProgramTest, LeavesTheInterpreterUnknownUntilOneIsFound) {
  MakeFile("WORK/COMMAND.COM");
  // A COMSPEC that cannot be checked ends the resolution without an interpreter.
  for (const char* comspec : {"COMSPEC=C:\\DOS\\", "COMSPEC= \t", "COMSPEC= /E:512 /P"}) {
    SetEnvironment({comspec});  // no name, a blank one, switches only
    ResolveInterpreter();
    EXPECT_EQ(InterpreterPath.str(), "") << comspec;
    PString<255> none;
    EXPECT_EQ(FindProgram(none), kNoInterpreter) << comspec;
  }
  SetEnvironment({"COMSPEC=C:\\NOPE\\SHELL.COM"});  // no such directory
  ResolveInterpreter();
  EXPECT_EQ(InterpreterPath.str(), "");
  MakeFile("NOPE/SHELL.COM");
  ResolveInterpreter();  // tried again on the next call
  EXPECT_EQ(InterpreterPath.str(), "C:\\NOPE\\SHELL.COM");
}

}  // namespace
