#include "platform/pc/crt.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/pc/bda.h"
#include "platform/pc/bios.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/speaker.h"
#include "platform/pc/video.h"

namespace pc {
namespace {

class CrtTest : public ::testing::Test {
 protected:
  CrtTest() : machine_(std::make_unique<ManualClock>(0, 1000)), scope_(machine_) {
    InstallBios(machine_);
    crt::Init();
  }

  // Row `row` (1-based) from column x1 to x2 as text.
  std::string Text(int row, int x1 = 1, int x2 = 80) {
    std::string s;
    for (int x = x1; x <= x2; ++x) s += char(Peek8(0xB800, uint16_t(((row - 1) * 80 + x - 1) * 2)));
    return s;
  }
  uint8_t Attr(int x, int y) { return Peek8(0xB800, uint16_t(((y - 1) * 80 + x - 1) * 2 + 1)); }

  Machine machine_;
  MachineScope scope_;
};

TEST_F(CrtTest, WritesWrapAndScrollInsideTheWindow) {
  crt::WriteText("outside");  // row 1, left of and above the window
  crt::Window(11, 3, 15, 4);
  EXPECT_EQ(crt::WhereX(), 1);
  EXPECT_EQ(crt::WhereY(), 1);
  crt::SetTextAttr(0x1E);
  crt::WriteText("abcdefgh");  // wraps after 'e'
  EXPECT_EQ(Text(3, 11, 15), "abcde");
  EXPECT_EQ(Text(4, 11, 15), "fgh  ");
  EXPECT_EQ(crt::WhereX(), 4);
  EXPECT_EQ(crt::WhereY(), 2);
  crt::WriteText("ij");  // fills the bottom row to the edge: the window scrolls
  EXPECT_EQ(Text(3, 11, 15), "fghij");
  EXPECT_EQ(Text(4, 10, 16), "       ");
  EXPECT_EQ(Attr(11, 4), 0x1E);  // the new row is blank in the current attribute
  EXPECT_EQ(Attr(10, 4), 0x07);  // left of the window untouched
  EXPECT_EQ(crt::WhereX(), 1);
  EXPECT_EQ(crt::WhereY(), 2);
  EXPECT_EQ(Text(1, 1, 7), "outside");
  EXPECT_EQ(crt::WindMin(), 0x020A);
  EXPECT_EQ(crt::WindMax(), 0x030E);
}

TEST_F(CrtTest, ControlCharactersMoveTheCursor) {
  crt::Window(5, 10, 20, 12);
  crt::WriteText("abc\b\bX");
  EXPECT_EQ(Text(10, 5, 7), "aXc");
  crt::WriteText("\r\b\b");  // CR to column 1; BS never goes past it
  EXPECT_EQ(crt::WhereX(), 1);
  crt::WriteText("  \n");  // LF keeps the column
  EXPECT_EQ(crt::WhereX(), 3);
  EXPECT_EQ(crt::WhereY(), 2);
  crt::WriteText("\n\nZ");  // LF at the bottom row scrolls the window
  EXPECT_EQ(crt::WhereY(), 3);
  EXPECT_EQ(Text(9, 5, 7), "   ");
  EXPECT_EQ(Text(12, 5, 8), "  Z ");
  EXPECT_EQ(Text(10, 5, 7), "   ");  // "aXc" went up and out
  // Every other control code is a glyph.
  crt::WriteText(std::string("\x00\x1B\x0C", 3));
  EXPECT_EQ(Text(12, 8, 10), std::string("\x00\x1B\x0C", 3));
}

TEST_F(CrtTest, ClearingAndGotoStayInsideTheWindow) {
  for (int i = 0; i < 80 * 3; ++i) crt::WriteChar('#');
  crt::Window(3, 2, 6, 3);
  crt::SetTextAttr(0x20);
  crt::GotoXY(2, 1);
  crt::ClrEol();
  EXPECT_EQ(Text(2, 1, 8), "###   ##");
  EXPECT_EQ(Attr(4, 2), 0x20);
  for (auto [x, y] : {std::pair{0, 1}, {1, 0}, {5, 1}, {1, 3}}) {
    crt::GotoXY(x, y);
    EXPECT_EQ(crt::WhereX(), 2) << x << "," << y;
    EXPECT_EQ(crt::WhereY(), 1) << x << "," << y;
  }
  crt::GotoXY(4, 2);
  EXPECT_EQ(video::CursorColumn(), 5);
  EXPECT_EQ(video::CursorRow(), 2);
  crt::ClrScr();
  EXPECT_EQ(Text(3, 1, 8), "##    ##");
  EXPECT_EQ(crt::WhereX(), 1);
  EXPECT_EQ(crt::WhereY(), 1);
  // A window off the screen or upside down changes nothing.
  for (auto w : {std::array{0, 1, 5, 5}, {1, 1, 81, 5}, {1, 1, 80, 26}, {5, 1, 4, 5}}) {
    crt::Window(w[0], w[1], w[2], w[3]);
    EXPECT_EQ(crt::WindMin(), 0x0102);
    EXPECT_EQ(crt::WindMax(), 0x0205);
  }
}

TEST_F(CrtTest, ColoursFollowThePcAttributeRules) {
  crt::SetTextAttr(0x4E);
  crt::TextColor(1);
  EXPECT_EQ(crt::TextAttr(), 0x41);
  crt::TextColor(16 + 14);
  EXPECT_EQ(crt::TextAttr(), 0xCE);
  crt::TextBackground(9);
  EXPECT_EQ(crt::TextAttr(), 0x9E);
}

TEST_F(CrtTest, TallModesAndBackToTwentyFiveRows) {
  crt::SetTextAttr(0x1F);
  crt::TextMode(crt::kCO80 + crt::kFont8x8);
  EXPECT_EQ(crt::ScreenRows(), 50);
  EXPECT_EQ(crt::LastMode(), crt::kCO80 + crt::kFont8x8);
  EXPECT_EQ(crt::WindMax(), 0x314F);
  EXPECT_EQ(crt::TextAttr(), 0x07);
  crt::GotoXY(1, 50);
  crt::WriteText("bottom");
  EXPECT_EQ(Text(50, 1, 6), "bottom");
  crt::TextMode(crt::kMono);
  EXPECT_EQ(crt::LastMode(), crt::kMono);
  EXPECT_EQ(crt::ScreenRows(), 25);
  crt::WriteText("mono");
  EXPECT_EQ(Peek8(0xB000, 0), 'm');
}

TEST_F(CrtTest, ReadKeySplitsExtendedKeys) {
  StoreKeystroke('a', 0x1E);
  StoreKeystroke(0, 0x3B);     // F1
  StoreKeystroke(0xE0, 0x48);  // grey Up of the enhanced keyboard
  StoreKeystroke(0, 0x85);     // F11: only the enhanced services give it
  StoreKeystroke(0xE0, 0);     // a typed alpha (CP437 E0h)
  std::string keys;
  while (crt::KeyPressed()) keys += char(crt::ReadKey());
  EXPECT_EQ(keys, std::string("a\0\x3B\0\x48\0\x85\xE0", 8));
}

TEST_F(CrtTest, BellAndSoundReachTheSpeakerOnTheMachineClock) {
  ClearSpeakerLog();
  int64_t start = M().Time().LocalUs();
  crt::Sound(400);
  crt::Delay(150);
  crt::Sound(300);
  crt::Delay(100);
  crt::NoSound();
  crt::WriteChar(7);
  ASSERT_EQ(SpeakerLog().size(), 3u);
  EXPECT_EQ(SpeakerLog()[0].hz, 400u);
  EXPECT_GE(SpeakerLog()[0].endUs - SpeakerLog()[0].startUs, 150'000);
  EXPECT_EQ(SpeakerLog()[1].hz, 300u);
  EXPECT_GE(SpeakerLog()[1].endUs - start, 250'000);
  EXPECT_NE(SpeakerLog()[2].endUs, -1);
  EXPECT_FALSE(SpeakerSounding());
  EXPECT_EQ(crt::WhereX(), 1);  // the bell draws nothing
}

}  // namespace
}  // namespace pc
