// The apply door's pieces on a virtual PC: the configuration file, the title screen, the
// application file's failures and its standard-output form. The whole run on a real
// terminal is in tests/e2e/apply_local_test.py.
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "apply/application_file.h"
#include "apply/apply_config.h"
#include "apply/form.h"
#include "apply/title_screen.h"
#include "doorkit/control/door_control.h"
#include "doorkit/io/door_io.h"
#include "doorkit/io/door_test_rig.h"
#include "platform/dos/dos.h"
#include "platform/dos/test_fixture.h"

namespace {

namespace fs = std::filesystem;

// The door rig on a fresh host directory that is drive C and the current directory.
class ApplyDoor : public door_test::DoorRig {
 protected:
  ApplyDoor() { dir_.InstallDos(machine_); }
  dos::testing::TempDir dir_{"apply_test"};
};

TEST_F(ApplyDoor, ConfigurationLinesAreReadAsTheyStand) {
  const std::string longLine(300, 'x');
  struct {
    const char* what;
    std::string file;
    std::string line6, line9, line11;
  } cases[] = {
      {"eleven CR LF lines", "1\r\n2\r\n3\r\n4\r\n5\r\nA.TXT\r\n7\r\n8\r\nGROUP\r\n10\r\n11\r\n",
       "A.TXT", "GROUP", "11"},
      {"a short file leaves the rest empty", "1\r\n2\r\n3\r\n4\r\n5\r\nA.TXT\r\n", "A.TXT", "", ""},
      {"no line end at the end", "\r\n\r\n\r\n\r\n\r\nA.TXT\r\n\r\n\r\nGROUP", "A.TXT", "GROUP",
       ""},
      {"a long line is cut at 255, the rest of it skipped",
       "\r\n\r\n\r\n\r\n" + longLine + "\r\nA.TXT\r\n\r\n\r\nGROUP\r\n", "A.TXT", "GROUP", ""},
      {"lines past the eleventh are not read",
       "\r\n\r\n\r\n\r\n\r\nA.TXT\r\n\r\n\r\nGROUP\r\n\r\neleven\r\ntwelve\r\nthirteen\r\n",
       "A.TXT", "GROUP", "eleven"},
      {"binary bytes are kept; Ctrl-Z ends the file",
       std::string("\r\n\r\n\r\n\r\n\r\nA\0\xFF\x1B.TXT\r\n\r\n\r\nG\x1A"
                   "after\r\n",
                   34),
       std::string("A\0\xFF\x1B.TXT", 8), "G", ""},
  };
  for (const auto& c : cases) {
    dir_.Write("MORVANE.CFG", c.file);
    ApplyConfig config = ReadApplyConfig();
    EXPECT_EQ(config.line(kApplicationFileLine).str(), c.line6) << c.what;
    EXPECT_EQ(config.line(kGroupNameLine).str(), c.line9) << c.what;
    EXPECT_EQ(config.line(11).str(), c.line11) << c.what;
  }
  dir_.Write("MORVANE.CFG", "\r\n\r\n\r\n\r\n" + longLine + "\r\n");
  EXPECT_EQ(ReadApplyConfig().line(5).str(), longLine.substr(0, 255));
}

TEST_F(ApplyDoor, AMissingConfigurationEndsWithCode104) {
  EXPECT_EXIT(ReadApplyConfig(), ::testing::ExitedWithCode(104), "");
}

TEST_F(ApplyDoor, TitleForTheStatusBarAndTheTitleScreen) {
  EXPECT_EQ(kTitleText.size(), 55u);
  ShowDoorTitle();
  EXPECT_EQ(doorState.doorTitle.str(),
            std::string(15, ' ') + std::string(kTitleText) + std::string(15, ' '));
  EXPECT_EQ(doorState.statusPage, 9);

  HideStatusLines();
  doorState.ansi = true;
  DoorClearScreen();
  ShowTitleScreen("GROUP");
  EXPECT_EQ(ScreenRow(1), "");
  EXPECT_EQ(ScreenRow(9),
            std::string(8, ' ') + "Keldoran presents!" + std::string(30, ' ') + "MORVANE v1.o3");
  EXPECT_EQ(ScreenRow(10), "        the apply for GROUP");
  EXPECT_EQ(ScreenRow(11), "");
  EXPECT_EQ(pc::crt::WhereY(), 12);
  // The art's colours: light blue, then blue (the fifth line keeps it), dark grey shade.
  const uint8_t artColours[] = {0x09, 0x09, 0x01, 0x01, 0x01, 0x01, 0x08};
  for (int line = 0; line < 7; ++line) EXPECT_EQ(AttrAt(5, line + 2), artColours[line]) << line;
  EXPECT_EQ(AttrAt(9, 9), 0x07);
  EXPECT_EQ(AttrAt(57, 9), 0x08);
  EXPECT_EQ(AttrAt(23, 10), 0x09);
  for (int row = 2; row <= 9; ++row) EXPECT_LE(ScreenRow(row).size(), 77u) << row;
}

TEST_F(ApplyDoor, FormColoursAndAnswersRedrawnInDarkGrey) {
  GoRemote();  // the rig hands over local keys while it polls the port
  doorState.ansi = true;
  pc::crt::GotoXY(1, 12);
  DrawForm();
  // Labels light blue, frames dark grey, the label that wraps from row 20 into row 21 too.
  EXPECT_EQ(AttrAt(1, 12), 0x09);
  EXPECT_EQ(AttrAt(9, 12), 0x08);
  EXPECT_EQ(AttrAt(80, 20), 0x09);
  EXPECT_EQ(AttrAt(1, 21), 0x09);
  EXPECT_EQ(AttrAt(6, 21), 0x08);

  auto type = [this](std::string_view keys) {
    for (char c : keys) Local(uint8_t(c), c == '\r' ? 0x1C : 0);
  };
  doorUser.userName = PString<30>("THE SYSOP");
  type("ab\r");
  type("|09@USERNAME@\r");  // a caller's codes and macros: text, typed and redrawn
  for (int field = 2; field < kAnswerCount; ++field) type("\r");
  Answers answers;
  AskQuestions(answers);
  EXPECT_EQ(answers[kHandle].str(), "ab");
  EXPECT_EQ(answers[kRealName].str(), "|09@USERNAME@");
  EXPECT_EQ(ScreenRow(12).substr(9, 3), "ab ");
  EXPECT_EQ(AttrAt(10, 12), 0x08);
  EXPECT_EQ(ScreenRow(12).substr(50, 14), "|09@USERNAME@ ");
  EXPECT_EQ(AttrAt(51, 12), 0x08);
  EXPECT_EQ(AttrAt(63, 12), 0x08);
  // The caller gets the same redraw.
  EXPECT_NE(Sent().find("\x1B[0;1;30m\x1B[12;51H|09@USERNAME@"), std::string::npos)
      << door_test::Printable(Sent());
  EXPECT_EQ(Sent().find("THE SYSOP"), std::string::npos);
  doorUser.userName.clear();
}

TEST_F(ApplyDoor, AnApplicationFileThatCannotBeCreatedIsARunTimeError) {
  ApplicationFile file;
  EXPECT_EXIT(CreateApplicationFile(file, "NODIR\\APPLY.TXT"), ::testing::ExitedWithCode(3), "");
  dir_.Write("LOCKED.TXT", "");
  fs::permissions(dir_ / "LOCKED.TXT", fs::perms::owner_read);
  if (access((dir_ / "LOCKED.TXT").c_str(), W_OK) != 0) {  // not when the tests run as root
    EXPECT_EXIT(CreateApplicationFile(file, "LOCKED.TXT"), ::testing::ExitedWithCode(5), "");
  }
}

TEST_F(ApplyDoor, TheApplicationFileIsEmptiedAndAppendedTo) {
  dir_.Write("APPLY.TXT", "an older and longer report\r\n");
  ApplicationFile file;
  CreateApplicationFile(file, "apply.txt");
  WriteFileLine(file, " ");
  ReopenForAppend(file);
  WriteFileLine(file, "report");
  CloseApplicationFile(file);
  EXPECT_EQ(dir_.Read("APPLY.TXT"), " \r\nreport\r\n");
}

// Two doors writing one file at once: the one that closes it last leaves its lines whole,
// with nothing of the other's longer report after them.
TEST_F(ApplyDoor, TwoDoorsAtOnceLeaveTheLinesOfTheLastToCloseWhole) {
  ApplicationFile first, second;
  for (ApplicationFile* file : {&first, &second}) {
    CreateApplicationFile(*file, "APPLY.TXT");
    WriteFileLine(*file, " ");
    ReopenForAppend(*file);
  }
  WriteFileLine(first, "the first door's longer report");
  WriteFileLine(second, "second");
  CloseApplicationFile(first);
  EXPECT_EQ(dir_.Read("APPLY.TXT"), " \r\nthe first door's longer report\r\n");
  CloseApplicationFile(second);
  EXPECT_EQ(dir_.Read("APPLY.TXT"), " \r\nsecond\r\n");
}

// A disk that cannot take the report ends the door with the run-time error report, and the
// file keeps what it held before.
TEST_F(ApplyDoor, AFullDiskAtTheReportIsARunTimeErrorAndKeepsTheFile) {
  ApplicationFile file;
  CreateApplicationFile(file, "APPLY.TXT");
  WriteFileLine(file, " ");
  ReopenForAppend(file);
  WriteFileLine(file, std::string(100, 'r'));
  {
    dos::testing::FileSizeLimit disk(50);
    EXPECT_EXIT(CloseApplicationFile(file), ::testing::ExitedWithCode(101), "");
  }
  EXPECT_EQ(dir_.Read("APPLY.TXT"), " \r\n");
}

TEST_F(ApplyDoor, AnEmptyApplicationFileNameWritesToStandardOutput) {
  fs::path out = dir_ / "stdout.txt";
  std::fflush(stdout);
  int saved = dup(1);
  FILE* capture = std::fopen(out.c_str(), "wb");
  dup2(fileno(capture), 1);
  ApplicationFile file;
  CreateApplicationFile(file, "");
  WriteFileLine(file, " ");
  ReopenForAppend(file);
  WriteFileLine(file, "report");
  CloseApplicationFile(file);
  dup2(saved, 1);
  close(saved);
  std::fclose(capture);
  EXPECT_EQ(dir_.Read("stdout.txt"), " \r\nreport\r\n");
}

}  // namespace
