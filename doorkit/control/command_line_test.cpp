/*
 * Runs the start-up switch reading and its messages on a simulated PC whose drive C is a temporary
 * directory. Params and Env set the command line and environment before ReadCommandLine runs, and
 * the results are read back from doorState, timeLimit and the local screen. The rig's exit
 * procedure throws, so EndOf can turn a program end into its exit code and give -1 for a normal
 * return.
 */
#include "doorkit/control/command_line.h"

#include <string>
#include <vector>

#include "doorkit/control/control_test_rig.h"
#include "platform/pc/crt.h"

namespace {

using control_test::ControlRig;

class CommandLine : public ControlRig {};

TEST_F(CommandLine, SwitchFormatsNodeNumbersAndErrors) {
  struct Case {
    std::vector<std::string> params;
    int exitCode;  // -1: the switches were read and start-up goes on
    int node;
  };
  // One case a line, so a failing case is easy to find.
  // clang-format off
  const Case cases[] = {
      {{}, -1, 0},
      {{"-N3"}, -1, 3},
      {{"/N3"}, -1, 3},
      {{"/n9"}, -1, 9},
      {{"-N:3"}, 2, 0},      // longer than -Nx
      {{"-N"}, -1, 0},
      {{"-NX"}, -1, 0},
      {{"-X"}, -1, 0},       // a letter no pass knows
      {{"X"}, 1, 0},
      {{"-"}, 1, 0},
      {{"-?", "X"}, 0, 0},   // the help comes before the bad parameter is looked at
      {{"X", "-?"}, 1, 0},
      {{"-N5", "-?"}, 0, 5},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& p : c.params) shown += p + " ";
    SCOPED_TRACE("parameters: " + shown);
    // The switches only set fields and never put defaults back, so without a fresh state the 9
    // from /n9 would still stand when -N:3 expects node 0.
    doorState = DoorState();
    Params(c.params);
    EXPECT_EQ(EndOf(ReadCommandLine), c.exitCode);
    // Checked after a program end too: -N5 is stored before -? halts, so 5 remains, while -N:3 has
    // four characters against a limit of three and halts before anything is stored.
    EXPECT_EQ(doorState.nodeNumber, c.node);
    dos::ExitProc = control_test::EndAsException;
  }
}

TEST_F(CommandLine, DoorsOwnLeadingParametersAreSkipped) {
  // Both passes start at parameter 2; from parameter 1, CONFIG.TXT would end the program with code
  // 1 for lacking a leading slash or dash.
  doorState.firstSwitchParam = 2;
  Params({"CONFIG.TXT", "-N4"});
  EXPECT_EQ(EndOf(ReadCommandLine), -1);
  EXPECT_EQ(doorState.nodeNumber, 4);
}

TEST_F(CommandLine, NodeSwitchPicksTheDropFilesAndLaterSwitchesOverrideThem) {
  DoorUser user{};
  user.userAnsi = 1;
  user.userLocal = 0;
  user.minutesLeft = 45;
  WriteRecord("PCEDOOR.DA3", user);
  WriteRecord("EXPRESS.CF3", HostConfig{});
  Env({"PCEXPRESS=C:\\"});

  Params({"-N3"});
  ReadCommandLine();
  EXPECT_TRUE(doorState.userFileLoaded);
  EXPECT_TRUE(doorState.hostConfigLoaded);
  EXPECT_TRUE(doorState.ansi);
  EXPECT_FALSE(doorState.localMode);
  EXPECT_EQ(timeLimit, 45);

  // The same user file is read again, still with ANSI on and local mode off, so the opposite
  // values below can come only from the pass that runs after it.
  doorState = DoorState();
  Params({"-N3", "-a", "/L", "-T", "-C", "-I", "-Q"});
  ReadCommandLine();
  EXPECT_TRUE(doorState.userFileLoaded);
  EXPECT_FALSE(doorState.ansi);
  EXPECT_TRUE(doorState.localMode);
  EXPECT_FALSE(doorState.timeCheck);
  EXPECT_FALSE(doorState.carrierCheck);
  EXPECT_TRUE(doorState.internalAnsi);
  EXPECT_TRUE(doorState.quietMode);
}

TEST_F(CommandLine, HostDirectoryFromPcexpress) {
  Env({"PCEXPRESSX=C:\\NOT", "pcexpress=C:\\NOT", "PCEXPRESS=C:\\BBS", "PCEXPRESS=D:\\"});
  EXPECT_EQ(HostHomeVariable(), "C:\\BBS");
  Env({"PATH=C:\\DOS"});
  EXPECT_EQ(HostHomeVariable(), "");

  struct Case {
    std::string home, dir;
  };
  // The backslash is added before the cut to 79 characters, so the 100-character home ends in D.
  // An empty home stays empty and does not become a lone backslash.
  const Case cases[] = {
      {"C:\\BBS", "C:\\BBS\\"},
      {"C:\\BBS\\", "C:\\BBS\\"},
      {"", ""},
      {std::string(100, 'D'), std::string(79, 'D')},
  };
  for (const Case& c : cases) EXPECT_EQ(HostDirFrom(c.home), c.dir) << c.home;
}

TEST_F(CommandLine, StartupErrorTextsOnTheLocalScreenOnly) {
  GoRemote();
  struct Case {
    std::string text;
    uint8_t number;
    std::string errorLine;
  };
  const Case cases[] = {
      {"", 1, "ERROR #1 Unknown or incorrect argument on command line."},
      {"", 2, "ERROR #2 Invalid or missing value in -N:x. \"x\" should be 0..9"},
  };
  for (const Case& c : cases) {
    pc::crt::ClrScr();
    EXPECT_EQ(EndOf([&] { StartupError(c.text, c.number); }), c.number);
    EXPECT_EQ(ScreenRow(1), "");
    EXPECT_EQ(ScreenRow(2), "DELKOR 2.67: Abnormal termination.");
    EXPECT_EQ(ScreenRow(3), c.errorLine);
    EXPECT_EQ(ScreenRow(4), "");
    EXPECT_EQ(ScreenRow(5), "Use /? or -? for help with command line switches...");
    // Six lines, each ended by CR LF, take the cursor from row 1 to row 7.
    EXPECT_EQ(pc::crt::WhereY(), 7);
    dos::ExitProc = control_test::EndAsException;
  }
  EXPECT_EQ(Sent(), "");
}

TEST_F(CommandLine, HelpScreen) {
  GoRemote();
  pc::crt::ClrScr();
  Params({"-?"});
  EXPECT_EQ(EndOf(ReadCommandLine), 0);
  EXPECT_EQ(ScreenRow(2),
            " Valid command line switches for all doors written with DELKOR Version 2.67");
  EXPECT_EQ(ScreenRow(4), " -A  Force no ANSI color switch");
  EXPECT_EQ(ScreenRow(12), " -?  This help screen switch");
  const std::string rule = ScreenRow(14);
  // One space, 23 rule characters, the 32-character credit and 23 more rule characters make 79.
  ASSERT_EQ(rule.size(), 79u);
  EXPECT_EQ(rule.substr(0, 2), " \xC4");
  EXPECT_EQ(rule.back(), '\xC4');
  EXPECT_NE(rule.find("[ DELKOR"), std::string::npos);
  EXPECT_EQ(Sent(), "");
}

}  // namespace
