/*
 * Checks the ANSI emulator by its effects on a simulated PC: strings go in byte by byte, and the
 * tests then look at video memory, cursor, text attribute, parser state and speaker log. The
 * emulator's state is one global object while the attribute and cursor belong to the console, so
 * the fixture resets both sides before a test starts. Most tests walk a table of cases and print
 * the failing input in readable form. Expected values follow the emulator's own rules, such as an
 * empty parameter counting as 1.
 */
#include "doorkit/io/local_ansi.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "doorkit/io/door_test_rig.h"
#include "platform/pc/bios.h"
#include "platform/pc/clock.h"
#include "platform/pc/crt.h"
#include "platform/pc/machine.h"
#include "platform/pc/speaker.h"
#include "platform/pc/video.h"

namespace crt = pc::crt;

namespace {

using door_test::Printable;

// A virtual PC with a colour text screen of 80 x 25, the console on it and a fresh emulator.
// Its clock runs twenty times as fast as real time, so a beep takes little real time.
class LocalAnsiTest : public testing::Test {
 protected:
  // A clock that moves only when the machine idles: tone lengths do not depend on the load.
  LocalAnsiTest() : machine_(std::make_unique<pc::ManualClock>(0, 50'000)), scope_(machine_) {
    pc::InstallBios(machine_);
    crt::Init();
    crt::SetTextAttr(0x07);
    crt::ClrScr();
    // The emulator's state is global and would otherwise carry modes or a half-read sequence over
    // from an earlier test. The reset leaves the console's attribute alone, which is why that is
    // set separately.
    ResetLocalAnsi();
    pc::ClearSpeakerLog();
  }

  // Each byte is its own call, so a sequence may also be split between two calls of Feed.
  static void Feed(std::string_view bytes) {
    for (char c : bytes) LocalAnsi(uint8_t(c));
  }
  // Character and attribute of a cell, 1-based screen coordinates.
  uint8_t Char(int x, int y) { return machine_.Memory()[pc::video::CellAddress(x - 1, y - 1)]; }
  // A cell is two bytes in video memory, the character first and its attribute right after it.
  uint8_t Attr(int x, int y) { return machine_.Memory()[pc::video::CellAddress(x - 1, y - 1) + 1]; }
  // Row y's text with trailing blanks removed.
  std::string Row(int y) {
    std::string text;
    for (int x = 1; x <= 80; ++x) text += char(Char(x, y));
    // On a blank row the search returns npos, and npos + 1 wraps to 0, so the result is an empty
    // string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  // Writes straight to video memory, so neither the cursor nor the current attribute changes and
  // filling the last cell cannot scroll the screen.
  void FillScreen(char c, uint8_t attr) {
    for (int y = 1; y <= 25; ++y) {
      for (int x = 1; x <= 80; ++x) {
        machine_.Memory()[pc::video::CellAddress(x - 1, y - 1)] = uint8_t(c);
        machine_.Memory()[pc::video::CellAddress(x - 1, y - 1) + 1] = attr;
      }
    }
  }

  // Must stay declared before scope_: members are built in declaration order, and scope_ is
  // constructed from the machine.
  pc::Machine machine_;
  pc::MachineScope scope_;
};

TEST_F(LocalAnsiTest, SelectGraphicRendition) {
  struct Case {
    std::string input;
    uint8_t attr;
  };
  // Bold and blink are added after the swap, so reversing 0x1E gives 0xE1 and then 0xE9; turning
  // reverse off swaps that to 0x9E, where the bright bit has ended up in the background half. A
  // bare "m" has one empty parameter, which counts as 1 and means bold, hence 0x0F.
  const Case cases[] = {
      {"\x1B[1;33;44m", 0x1E},
      {"\x1B[1;33;44m\x1B[0m", 0x07},
      {"\x1B[0;33;44m", 0x16},
      {"\x1B[0;33;44m\x1B[7m", 0x61},
      {"\x1B[0;33;44m\x1B[7m\x1B[27m", 0x16},
      // the bright bit follows the swap
      {"\x1B[1;33;44m\x1B[7m", 0xE9},
      {"\x1B[1;33;44m\x1B[7m\x1B[27m", 0x9E},
      // colours change under reverse as if it were off
      {"\x1B[0;7m\x1B[31m", 0x40},
      {"\x1B[m", 0x0F},
      {"\x1B[5;31m", 0x84},
      {"\x1B[4m", 0x0F},
      {"\x1B[1;8m", 0x08},
      {"\x1B[42;30m\x1B[99m", 0x20},
      {"\x1B[?1;36m", 0x0B},
  };
  for (const Case& c : cases) {
    // Bold, blink and reverse outlast a sequence, so without the reset one case would colour the
    // next.
    ResetLocalAnsi();
    crt::SetTextAttr(0x07);
    Feed(c.input);
    EXPECT_EQ(crt::TextAttr(), c.attr) << Printable(c.input);
    // An empty row proves that the sequence was consumed and not shown as text.
    EXPECT_EQ(Row(1), "") << Printable(c.input);
  }
}

TEST_F(LocalAnsiTest, CursorMovement) {
  struct Case {
    int x, y;
    std::string input;
    int toX, toY;
  };
  // A move right or down that leaves the window is dropped whole: 78 + 5 = 83 stays at 78, while
  // 75 + 5 = 80 is carried out. Moves left or up stop at 1 instead. For H the row comes first, so
  // ";5" means row 1, column 5.
  const Case cases[] = {
      {78, 10, "\x1B[5C", 78, 10},
      {75, 10, "\x1B[5C", 80, 10},
      {3, 10, "\x1B[5D", 1, 10},
      {10, 10, "\x1B[;5H", 5, 1},
      {10, 10, "\x1B[H", 1, 1},
      {10, 10, "\x1B[12;40f", 40, 12},
      {10, 10, "\x1B[0;0H", 1, 1},
      {10, 10, "\x1B[30;5H", 10, 10},
      {10, 10, "\x1B[0A", 10, 9},
      {10, 3, "\x1B[9A", 10, 1},
      {10, 20, "\x1B[9B", 10, 20},
      {10, 20, "\x1B[B", 10, 21},
      {10, 10, "\x1B[s\x1B[20;30H\x1B[u", 10, 10},
      {10, 10, "\x1B[=7h", 10, 10},
      {10, 10, "\x1B[?25l", 10, 10},
  };
  for (const Case& c : cases) {
    crt::GotoXY(c.x, c.y);
    Feed(c.input);
    EXPECT_EQ(crt::WhereX(), c.toX) << Printable(c.input) << " from " << c.x << "," << c.y;
    EXPECT_EQ(crt::WhereY(), c.toY) << Printable(c.input) << " from " << c.x << "," << c.y;
    EXPECT_EQ(localAnsi.state, 0);
  }
  EXPECT_EQ(Row(10), "");
}

TEST_F(LocalAnsiTest, CursorSaveOutlastsOtherSequences) {
  crt::GotoXY(7, 4);
  // Clearing the screen homes the cursor, so the star can reach column 7 of row 4 only through the
  // saved position.
  Feed("\x1B[s\x1B[1;31mabc\x1B[2J\x1B[u*");
  EXPECT_EQ(Char(7, 4), '*');
}

TEST_F(LocalAnsiTest, MalformedSequencesShowAsText) {
  struct Case {
    std::string input;
    std::string row;
  };
  // Only ten characters after the ESC are kept. With six parameters the fifth semicolon abandons
  // the sequence but is itself the eleventh character, so it is lost and "6m" follows as plain
  // text. In the last case only the digits 12345 are kept, a value that selects nothing. The split
  // literal keeps the A from being read as part of the hex escape.
  const Case cases[] = {
      {"\x1Bx", "x"},
      {"\x1B\x1B"
       "A",
       "\x1B"
       "A"},
      {"\x1B[1;2;3;4;5;6m", "[1;2;3;4;56m"},
      {"\x1B[1;;2m", "[1;;2m"},
      {"\x1B[5z!", "[5z!"},
      {"\x1B[??????????????z", "[?????????"},
      {"a\x1B[12345678mb", "ab"},
  };
  for (const Case& c : cases) {
    crt::ClrScr();
    crt::SetTextAttr(0x07);
    Feed(c.input);
    EXPECT_EQ(Row(1), c.row) << Printable(c.input);
    EXPECT_EQ(crt::TextAttr(), 0x07) << Printable(c.input);
    EXPECT_EQ(localAnsi.state, 0) << Printable(c.input);
  }
}

TEST_F(LocalAnsiTest, EraseCommands) {
  // Each clears one span in reading order, in the current attribute; the cursor stays
  // unless the whole window is cleared.
  struct Case {
    std::string input;
    int firstX, firstY, lastX, lastY;  // 0: nothing cleared
    int toX, toY;
  };
  // An empty parameter acts as 2 for J and K, so a bare K clears the whole line, unlike "0K",
  // which starts at the cursor.
  const Case cases[] = {
      {"\x1B[K", 1, 10, 80, 10, 5, 10},  {"\x1B[0K", 5, 10, 80, 10, 5, 10},
      {"\x1B[1K", 1, 10, 5, 10, 5, 10},  {"\x1B[2K", 1, 10, 80, 10, 5, 10},
      {"\x1B[3K", 0, 0, 0, 0, 5, 10},    {"\x1B[J", 1, 1, 80, 25, 1, 1},
      {"\x1B[0J", 5, 10, 80, 25, 5, 10}, {"\x1B[1J", 1, 1, 5, 10, 5, 10},
      {"\x1B[2J", 1, 1, 80, 25, 1, 1},   {"\x1B[7J", 0, 0, 0, 0, 5, 10},
      {"\f", 1, 1, 80, 25, 1, 1},
  };
  for (const Case& c : cases) {
    FillScreen('X', 0x07);
    crt::GotoXY(5, 10);
    crt::SetTextAttr(0x1F);
    Feed(c.input);
    // Cells are numbered in reading order from 1, so column 5 of row 10 is 9 * 80 + 5 = 725 and a
    // span over several rows becomes a single range.
    int first = (c.firstY - 1) * 80 + c.firstX, last = (c.lastY - 1) * 80 + c.lastX;
    for (int i = 1; i <= 80 * 25; ++i) {
      int x = (i - 1) % 80 + 1, y = (i - 1) / 80 + 1;
      bool cleared = c.firstX != 0 && i >= first && i <= last;
      ASSERT_EQ(Char(x, y), cleared ? ' ' : 'X') << Printable(c.input) << " at " << x << "," << y;
      ASSERT_EQ(Attr(x, y), cleared ? 0x1F : 0x07) << Printable(c.input) << " at " << x << "," << y;
    }
    EXPECT_EQ(crt::WhereX(), c.toX) << Printable(c.input);
    EXPECT_EQ(crt::WhereY(), c.toY) << Printable(c.input);
  }
}

TEST_F(LocalAnsiTest, EraseToEndReachesTheBottomOfATallScreen) {
  crt::TextMode(crt::kCO80 | crt::kFont8x8);
  ASSERT_EQ(crt::ScreenRows(), 50);
  crt::GotoXY(1, 50);
  crt::WriteChar('X');
  crt::GotoXY(1, 30);
  // The span's last row is taken from the window's height, so the X in row 50 is reached from row
  // 30.
  Feed("\x1B[0J");
  EXPECT_EQ(Char(1, 50), ' ');
}

TEST_F(LocalAnsiTest, LineFeedScrollsInABlackLine) {
  // The line feed on row 25 scrolls while the attribute is 0x1E & 0x8F = 0x0E, so the new row has
  // a black background. The old attribute is back before the next character.
  Feed("\x1B[1;33;44m\x1B[25;1Hbottom\r\n");
  EXPECT_EQ(Row(24), "bottom");
  EXPECT_EQ(Attr(1, 24), 0x1E);
  EXPECT_EQ(Attr(1, 25), 0x0E);
  EXPECT_EQ(Attr(80, 25), 0x0E);
  EXPECT_EQ(crt::TextAttr(), 0x1E);
  Feed("x");
  EXPECT_EQ(Attr(1, 25), 0x1E);
}

TEST_F(LocalAnsiTest, TextWrapsInTheWindow) {
  crt::Window(1, 3, 80, 25);
  // Positions count from the window's corner, so row 1 is screen row 3; a, b and c fill columns 78
  // to 80 and the rest wraps.
  Feed("\x1B[1;78Habcde\x1B[H*");
  EXPECT_EQ(Row(3), "*" + std::string(76, ' ') + "abc");
  EXPECT_EQ(Row(4), "de");
}

TEST_F(LocalAnsiTest, BellBeepsWithTwoTones) {
  // The second BEL arrives where a command letter is expected. The sequence is abandoned and its
  // characters are replayed as text, which shows "[5" and beeps again.
  Feed("a\a\x1B[5\a");
  const auto& log = pc::SpeakerLog();
  ASSERT_EQ(log.size(), 4u);
  for (int beep = 0; beep < 2; ++beep) {
    const pc::Tone& high = log[beep * 2];
    const pc::Tone& low = log[beep * 2 + 1];
    EXPECT_EQ(high.hz, 400u);
    EXPECT_EQ(low.hz, 300u);
    EXPECT_GE(high.endUs - high.startUs, 150'000);
    EXPECT_LT(high.endUs - high.startUs, 300'000);
    EXPECT_GE(low.endUs - low.startUs, 100'000);
    EXPECT_LT(low.endUs - low.startUs, 200'000);
  }
  EXPECT_FALSE(pc::SpeakerSounding());
  EXPECT_EQ(Row(1), "a[5");
}

}  // namespace
