#include "doorkit/control/status_bar.h"

#include "doorkit/control/screen_lines.h"
#include "doorkit/control/sysop_type_file.h"
#include "platform/pc/crt.h"
#include "platform/pc/keyboard.h"

#include "doorkit/control/control_test_rig.h"
#include "doorkit/io/door_test_rig.h"
#include "doorkit/io/text_format.h"

namespace {

using control_test::ControlRig;
using door_test::DoorRig;

constexpr int64_t kMinuteUs = 60'000'000;
constexpr uint8_t kBar = 0x70;  // black on light grey: the bar's own colours
constexpr uint8_t kHighlight = 0x74;

TEST_F(DoorRig, TitlePageShowsTheDoorTitleAndTheKitCredit) {
  doorState.doorTitle = " ";
  doorState.doorTitle += Centre("MORVANE v1.o3", 84, ' ');
  ShowStatusPage(9);
  EXPECT_EQ(doorState.statusPage, 9);
  EXPECT_TRUE(doorState.statusBarShown);
  EXPECT_EQ(ScreenRow(1), std::string(36, ' ') + "MORVANE v1.o3");
  std::string credit = ScreenRow(2);
  EXPECT_EQ(credit.substr(0, 4), " \xC4\xC4[");
  EXPECT_NE(credit.find("2.67"), std::string::npos);
  EXPECT_EQ(credit.substr(credit.size() - 2), "\xC4\xC4");
  EXPECT_LE(credit.size(), 80u);
  EXPECT_EQ(AttrAt(6, 2), 0x74);  // the kit's name is highlighted

  ShowStatusPage(10);
  EXPECT_FALSE(doorState.statusBarShown);
  EXPECT_EQ(doorState.statusPage, 9);  // hiding keeps the page
  EXPECT_EQ(ScreenRow(1), "");
  ShowStatusPage(10);  // already hidden: nothing
  EXPECT_FALSE(doorState.statusBarShown);
}

// A caller whose every field differs from the others, so a value in the wrong place shows.
class StatusBar : public ControlRig {
 protected:
  StatusBar() {
    DoorUser& u = doorUser;
    u.userName = "JOE CALLER";
    u.userLocation = "SPRINGFIELD, IL";
    u.userComment = "Knows the sysop";
    u.securityLevel = 110;
    u.uploads = 12;
    u.uploadTotal = 34'567'890;
    u.messagesPosted = 56;
    u.totalCalls = 789;
    u.downloads = 23;
    u.downloadTotal = 45'678'901;
    u.messagesReceived = 67;
    u.uploadWeek = 1'111;
    u.uploadMonth = 22'222;
    u.byteCredit = 333'333;
    u.downloadWeek = 4'444;
    u.downloadMonth = 55'555;
    u.fileCredit = -66;
    u.baudRate = 14400;
    u.topUploadCps = 1600;
    u.lockedRate = 38400;
    u.topDownloadCps = 1700;
    u.lastDate = "03-13-26";
    u.firstDate = "01-02-25";
    u.lastTime = "21:15";
    u.birthDate = "07-04-70";
    timeLimit = 45;
    startHour = 12;  // the rig's clock starts at noon
  }
};

TEST_F(StatusBar, EachPageShowsItsValuesInTheirPlacesAndWidths) {
  struct Page {
    uint8_t number;
    std::string row1, row2;
  };
  const Page pages[] = {
      {1, " User [JOE CALLER                    ][SPRINGFIELD, IL               ]  Vip [ ]",
       " Comment [Knows the sysop                              ]  Help F5-F8   Chat [ ]"},
      {2, " LvL [110] UL(#/Mb) [   12/   34] Posted  [   56] Calls [  789]",
       " Min [ 45] DL(#/Mb) [   23/   45] Recived [   67] Kill User [ ]"},
      {3, " UL Week [       1111]      UL Month [      22222]      Byte Cred [     333333]",
       " DL Week [       4444]      DL Month [      55555]      File Cred [        -66]"},
      {4, " Baud rate  [14400] Top UL CPS [1600] Lastdate [03-13-26] First date [01-02-25]",
       " Lock rate [ 38400] Top DL CPS [1700] Lasttime [21:15] Birthdate  [07-04-70]"},
      {5, " Alt: [C]hat    Send [G]arbage    [H]ang Up    [Q]uit Door    Clean [S]creen",
       "      [T]ype File    [Z]end File  [J]ump 2 Dos [L]ockout"},
      {6, " Shift: [\x18] Inc Time 1 Min    [\x1A] Inc Time 5 Min    To Inc Acx 5 [Page Up]",
       "        [\x19] Dec Time 1 Min    [\x1B] Dec Time 5 Min    To Dec Acx 5 [Page Down]"},
      {7, " Shift: [Insert] Toggle Vip  User    [Home] Will Send Bell To Wpke User Up ;)",
       "        [Delete] Toggle Kill User    [End]  Toggle 25/43/50 Screen Lines Mode"},
      {8, " [F1]..[F4] Information  [F5] Help: Alt Keys  [F6] Help: Arrow/PgUp/PgDn Keys",
       " [F7] Help: Ins/Home/Del/End Keys  [F9] About Door  [F10] Removes The Bar"},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(int(page.number));
    ShowStatusPage(page.number);
    EXPECT_EQ(doorState.statusPage, page.number);
    // The page's own rows: a mark of another page or a longer earlier row leaves nothing.
    EXPECT_EQ(ScreenRow(1), page.row1.substr(0, page.row1.find_last_not_of(' ') + 1));
    EXPECT_EQ(ScreenRow(2), page.row2.substr(0, page.row2.find_last_not_of(' ') + 1));
    EXPECT_EQ(AttrAt(1, 1), kBar);
    EXPECT_EQ(AttrAt(80, 2), kBar);  // each row is cleared to its end in the bar's colours
  }
  // The values between the brackets are highlighted, the brackets and labels are not.
  ShowStatusPage(2);
  EXPECT_EQ(AttrAt(6, 1), kBar);
  EXPECT_EQ(AttrAt(7, 1), kHighlight);
  EXPECT_EQ(AttrAt(9, 1), kHighlight);
  EXPECT_EQ(AttrAt(10, 1), kBar);
  EXPECT_EQ(AttrAt(27, 1), kBar);  // the "/" between the two figures
}

TEST_F(StatusBar, MarksShowOnTheirPageOnlyInTheirColours) {
  doorUser.vipUser = 1;
  doorUser.chatRequest = 1;
  doorUser.killUser = 1;
  ShowStatusPage(1);
  EXPECT_EQ(ScreenRow(1).substr(76), "[\x04]");
  EXPECT_EQ(ScreenRow(2).substr(76), "[\x04]");
  EXPECT_EQ(AttrAt(78, 1), 0xFA);  // light green, blinking, on the bar's grey
  EXPECT_EQ(AttrAt(78, 2), 0xFC);  // light red, blinking
  ShowStatusPage(2);
  EXPECT_EQ(ScreenRow(2).substr(60), "[\x04]");
  EXPECT_EQ(AttrAt(62, 2), 0xFC);
  ShowStatusPage(3);
  EXPECT_EQ(ScreenRow(1).find('\x04'), std::string::npos);
  EXPECT_EQ(ScreenRow(2).find('\x04'), std::string::npos);

  // A monochrome screen maps them: bright and blinking on black.
  doorState.monochrome = true;
  ShowStatusPage(1);
  EXPECT_EQ(AttrAt(78, 1), 0x8F);
  EXPECT_EQ(AttrAt(78, 2), 0x8F);
}

TEST_F(StatusBar, ChangedMarksAndFiguresAreRedrawnOnlyWithTheirPageShown) {
  ShowStatusPage(3);
  const std::string page3 = ScreenRow(1) + ScreenRow(2);
  doorUser.vipUser = 1;
  doorUser.killUser = 1;
  doorUser.securityLevel = 255;
  timeLimit = 999;
  UpdateVipMark();
  UpdateKillUserMark();
  UpdateLevelFigure();
  UpdateTimeFigure();
  EXPECT_EQ(ScreenRow(1) + ScreenRow(2), page3);

  doorUser.vipUser = 0;
  ShowStatusPage(1);
  doorUser.vipUser = 1;
  UpdateVipMark();
  EXPECT_EQ(ScreenRow(1).substr(76), "[\x04]");
  doorUser.vipUser = 0;
  UpdateVipMark();
  EXPECT_EQ(ScreenRow(1).substr(76), "[ ]");
  EXPECT_EQ(AttrAt(78, 1), kBar);

  ShowStatusPage(2);
  doorUser.securityLevel = 5;
  timeLimit = 7;
  doorUser.killUser = 0;
  UpdateLevelFigure();
  UpdateTimeFigure();
  UpdateKillUserMark();
  EXPECT_EQ(ScreenRow(1).substr(0, 11), " LvL [  5] ");
  EXPECT_EQ(ScreenRow(2).substr(0, 11), " Min [  7] ");
  EXPECT_EQ(AttrAt(9, 1), kHighlight);
  EXPECT_EQ(ScreenRow(2).substr(60), "[ ]");

  // Hidden, nothing is drawn even with the page last chosen.
  ShowStatusPage(10);
  doorUser.securityLevel = 200;
  UpdateLevelFigure();
  EXPECT_EQ(ScreenRow(1), "");
}

TEST_F(StatusBar, TheTimeLeftIsTheOneOfTheMomentThePageWasDrawn) {
  ShowStatusPage(2);
  pc::ManualClock& clock = static_cast<pc::ManualClock&>(pc::M().Time());
  clock.Advance(kMinuteUs);
  EXPECT_EQ(ScreenRow(2).substr(0, 11), " Min [ 45] ");
  ShowStatusPage(2);
  EXPECT_EQ(ScreenRow(2).substr(0, 11), " Min [ 44] ");
}

TEST_F(StatusBar, ACaretInAValueSwitchesTheColoursAndTheSwitchCarriesOver) {
  doorUser.userName = "A^B";
  ShowStatusPage(1);
  EXPECT_EQ(ScreenRow(1).substr(0, 11), " User [AB  ");
  EXPECT_EQ(AttrAt(8, 1), kHighlight);
  EXPECT_EQ(AttrAt(9, 1), kBar);  // after the value's caret
  EXPECT_EQ(AttrAt(10, 1), kBar);
  EXPECT_EQ(AttrAt(38, 1), kHighlight);  // the closing bracket, the switches now off by one
  EXPECT_TRUE(doorState.statusHighlightOn);
  ShowStatusPage(8);
  EXPECT_EQ(AttrAt(3, 1), kBar);  // "F1", written where it would have been highlighted
}

// ---- Alt-T: a file shown to both sides ----

// Keys as the keyboard delivers them; the prompt reads nothing else.
void Type(std::string_view keys) {
  for (char c : keys) pc::StoreKeystroke(uint8_t(c), 0);
}

TEST_F(StatusBar, TheFilePromptReadsTheSysopsKeysAndShowsTheFileToBoth) {
  GoRemote();
  dir_.Write("NEWS.TXT", "Board news\r\n");
  // An extended key gives a zero, passed over, and its scan code, taken as a character.
  Type("NEW");
  pc::StoreKeystroke(0, 0x53);  // Delete: "S"
  Type(".TX");
  pc::StoreKeystroke(0, 0x3B);  // F1: ";", rubbed out
  Type("\bT\r");
  SysopTypeFile();
  // No page was drawn before: the prompt rows stay as the bar, with the name typed.
  EXPECT_TRUE(doorState.statusBarShown);
  // Centred with its carets counted: 13 rules before, 14 after.
  // (Built by appending, which GCC 12 at -O3 does not take for an overlapping copy.)
  std::string prompt(" ");
  prompt.append(13, '\xC4').append("[ Enter path + filename to display or Esc to quit ]");
  prompt.append(14, '\xC4');
  EXPECT_EQ(ScreenRow(1), prompt);
  std::string name(" [NEWS.TXT");
  name.append(68, '\xFA').append("]");
  EXPECT_EQ(ScreenRow(2), name);
  EXPECT_EQ(AttrAt(4, 2), kHighlight);
  EXPECT_EQ(Sent(), "\r\nBoard news\r\n");
  EXPECT_EQ(ScreenRow(4), "Board news");
}

TEST_F(StatusBar, AfterThePromptThePageLastDrawnComesBack) {
  GoRemote();
  ShowStatusPage(2);
  ShowStatusPage(10);
  Type("NEWS.TXT\x1B");  // Esc: nothing is shown
  dir_.Write("NEWS.TXT", "Board news\r\n");
  SysopTypeFile();
  EXPECT_EQ(doorState.statusPage, 2);
  EXPECT_EQ(ScreenRow(1).substr(0, 6), " LvL [");
  EXPECT_EQ(Sent(), "");
  // A name that is no file shows nothing either.
  Type("NOSUCH.TXT\r");
  SysopTypeFile();
  EXPECT_EQ(Sent(), "");
}

// ---- Shift+End: 25 rows and the tall screen ----

TEST_F(StatusBar, TheScreenSwitchesBetween25AndTheTallRowsOnlyOnAnEgaOrVga) {
  struct Case {
    pc::VideoAdapter adapter;
    bool monochrome;
    int tallRows;  // rows after the first switch
    uint8_t mode;  // after the second
  };
  const Case cases[] = {{pc::VideoAdapter::kVga, false, 50, 3},
                        {pc::VideoAdapter::kEga, false, 43, 3},
                        {pc::VideoAdapter::kCga, false, 25, 3},
                        {pc::VideoAdapter::kMda, true, 25, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.adapter));
    machine_.videoAdapter = c.adapter;
    doorState.monochrome = c.monochrome;
    doorState.tallScreen = false;
    pc::crt::TextMode(c.monochrome ? pc::crt::kMono : pc::crt::kCO80);
    ShowStatusPage(1);
    pc::crt::SetTextAttr(0x1E);
    ToggleScreenLines();
    EXPECT_EQ(pc::crt::ScreenRows(), c.tallRows);
    EXPECT_EQ(doorState.tallScreen, c.tallRows != 25);
    EXPECT_EQ(pc::crt::TextAttr(), 0x1E);
    // The bar is drawn again above a window that reaches the new last row.
    EXPECT_EQ(ScreenRow(1).substr(0, 7), " User [");
    EXPECT_EQ(pc::crt::WindMin() >> 8, 2);
    EXPECT_EQ((pc::crt::WindMax() >> 8) + 1, c.tallRows);
    ToggleScreenLines();
    EXPECT_EQ(pc::crt::ScreenRows(), 25);
    EXPECT_EQ(pc::video::Mode(), c.mode);
    EXPECT_FALSE(doorState.tallScreen);
  }
  // Without the bar the window is the whole screen.
  machine_.videoAdapter = pc::VideoAdapter::kVga;
  doorState.monochrome = false;
  pc::crt::TextMode(pc::crt::kCO80);
  ShowStatusPage(10);
  ToggleScreenLines();
  EXPECT_EQ(pc::crt::WindMin(), 0);
  EXPECT_EQ((pc::crt::WindMax() >> 8) + 1, 50);
  EXPECT_EQ(ScreenRow(1), "");
}

}  // namespace
