#include "platform/host/terminal_paint.h"

#include <gtest/gtest.h>

#include "platform/host/screen_dump.h"
#include "platform/pc/bios.h"
#include "platform/pc/crt.h"

namespace host {
namespace {

ScreenImage Blank() {
  ScreenImage image;
  image.cells.fill(0x0720);
  return image;
}

TEST(TerminalPaint, AttributesBecomeSgrColours) {
  struct Case {
    uint8_t attr;
    bool blink, mono;
    const char* sgr;
  };
  for (Case c : {
           Case{0x07, true, false, "\x1B[0;37;40m"},    // light grey on black
           Case{0x1E, true, false, "\x1B[0;93;44m"},    // yellow on blue
           Case{0x4F, true, false, "\x1B[0;97;41m"},    // bright white on red
           Case{0x62, true, false, "\x1B[0;32;43m"},    // green on brown
           Case{0x8C, true, false, "\x1B[0;91;40;5m"},  // blinking light red
           Case{0x9B, false, false, "\x1B[0;96;104m"},  // bright background instead
           Case{0x01, true, true, "\x1B[0;37;40;4m"},   // mono underline
           Case{0x70, true, true, "\x1B[0;30;47m"},     // mono reverse
           Case{0x0F, true, true, "\x1B[0;97;40m"},     // mono bright
           Case{0x00, true, true, "\x1B[0;30;40m"},     // mono invisible
       }) {
    EXPECT_EQ(SgrFor(c.attr, c.blink, c.mono), c.sgr) << std::hex << int(c.attr);
  }
}

TEST(TerminalPaint, SendsOnlyWhatChanged) {
  TerminalPainter painter;
  ScreenImage screen = Blank();
  std::string first;
  painter.Paint(screen, first);
  EXPECT_EQ(first.rfind("\x1B[0m\x1B[H\x1B[2J", 0), 0u) << "a first picture starts clean";
  EXPECT_GT(first.size(), 2000u);

  std::string none;
  painter.Paint(screen, none);
  EXPECT_EQ(none, "");

  screen.cells[5 * 80 + 10] = 0x1EDB;  // a yellow-on-blue full block at row 6, column 11
  screen.cells[5 * 80 + 11] = 0x1EDB;
  screen.cursorColumn = 12;
  screen.cursorRow = 5;
  std::string two;
  painter.Paint(screen, two);
  EXPECT_EQ(two, "\x1B[6;11H\x1B[0;93;44m\xE2\x96\x88\xE2\x96\x88");

  screen.cursorVisible = false;
  std::string hide;
  painter.Paint(screen, hide);
  EXPECT_EQ(hide, "\x1B[?25l");

  painter.SetTerminalSize(24, 80);  // smaller terminal: everything again, 24 rows of it
  std::string resized;
  painter.Paint(screen, resized);
  EXPECT_EQ(resized.rfind("\x1B[0m\x1B[H\x1B[2J", 0), 0u);
  EXPECT_EQ(resized.find("\x1B[25;"), std::string::npos);
}

TEST(TerminalPaint, ATallScreenIsSeenThroughAViewThatFollowsTheCursor) {
  TerminalPainter painter;  // a 25-line terminal
  ScreenImage screen = Blank();
  screen.rows = 50;
  screen.cells[0] = 0x0754;        // 'T' on the top row
  screen.cells[40 * 80] = 0x0742;  // 'B' on row 41
  screen.cursorRow = 40;
  std::string out;
  painter.Paint(screen, out);
  EXPECT_EQ(out.find('T'), std::string::npos);
  EXPECT_NE(out.find("\x1B[25;1HB"), std::string::npos) << "row 41 on line 25";
  screen.cursorRow = 30;  // still inside the view: nothing moves
  out.clear();
  painter.Paint(screen, out);
  EXPECT_EQ(out, "\x1B[15;1H");
  screen.cursorRow = 0;  // above it: the view goes up to the cursor
  out.clear();
  painter.Paint(screen, out);
  EXPECT_NE(out.find('T'), std::string::npos);
  EXPECT_EQ(out.find('B'), std::string::npos);
}

TEST(TerminalPaint, FarewellLeavesTheCursorBelowThePicture) {
  TerminalPainter painter;
  ScreenImage screen = Blank();
  screen.cells[3 * 80] = 0x0741;  // text on row 4
  screen.cursorRow = 1;
  std::string out;
  painter.Paint(screen, out);
  std::string farewell = painter.Farewell();
  EXPECT_NE(farewell.find("\x1B[?25h"), std::string::npos);
  EXPECT_NE(farewell.find("\x1B[5;1H"), std::string::npos);
  screen.cursorRow = 10;  // a cursor on a blank line lower down: the shell goes on there
  painter.Paint(screen, out);
  EXPECT_NE(painter.Farewell().find("\x1B[11;1H"), std::string::npos);
  screen.cells[24 * 80 + 79] = 0x0741;  // the bottom row in use: the terminal must scroll
  painter.Paint(screen, out);
  farewell = painter.Farewell();
  EXPECT_EQ(farewell.substr(farewell.size() - 2), "\r\n");
}

TEST(ScreenDump, RowsAsUtf8WithoutTrailingBlanks) {
  pc::Machine machine(std::make_unique<pc::ManualClock>(0));
  pc::MachineScope scope(machine);
  pc::InstallBios(machine);
  pc::crt::Init();
  pc::crt::WriteText("\xC9\xCD\xBB  \r\n");
  pc::crt::GotoXY(79, 3);
  pc::crt::WriteText(
      "\x01"
      "ab");  // wraps onto row 4
  std::string text = ScreenText();
  std::string expected = "╔═╗\n\n" + std::string(78, ' ') + "☺a\nb\n";
  for (int row = 5; row <= 25; ++row) expected += "\n";
  EXPECT_EQ(text, expected);
}

}  // namespace
}  // namespace host
