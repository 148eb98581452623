#include "doorkit/io/local_vt.h"

#include <gtest/gtest.h>

#include <string>

#include "doorkit/io/door_output.h"
#include "doorkit/io/door_test_rig.h"
#include "doorkit/io/local_ansi.h"
#include "doorkit/io/local_screen.h"
#include "platform/pc/speaker.h"

namespace {

using door_test::DoorRig;
using door_test::Printable;

// The local window following the output as a VT-class terminal.
class LocalVtTest : public DoorRig {
 protected:
  LocalVtTest() {
    pc::crt::SetTextAttr(0x07);
    pc::crt::ClrScr();
    FollowAsVtTerminal();
    pc::ClearSpeakerLog();
  }
  ~LocalVtTest() override { ResetLocalAnsi(); }

  uint8_t CharAt(int column, int row) const {
    return pc::M().Memory()[pc::video::CellAddress(column - 1, row - 1)];
  }
};

TEST_F(LocalVtTest, CellsAsTheCallersTerminalShowsThem) {
  struct Case {
    std::string input;
    int column, row;
    uint8_t glyph, attr;
  };
  const Case cases[] = {
      {"\x1B[1;33;44mA", 1, 1, 'A', 0x1E},
      {"\x1B[mA", 1, 1, 'A', 0x07},  // no parameter: all off
      {"\x1B[38;5;203mA", 1, 1, 'A', 0x0C},
      {"\x1B[38;5;21;48;5;28mA", 1, 1, 'A', 0x21},
      {"\x1B[38;5;240mA", 1, 1, 'A', 0x08},  // a grey of the table
      {"\x1B[38;2;170;85;0;48;2;250;250;250mA", 1, 1, 'A', 0xF6},
      {"\x1B[92;105mA", 1, 1, 'A', 0xDA},
      {"\x1B[5;41mA", 1, 1, 'A', 0xC7},           // blink: iCE bright background
      {"\x1B[0;1;5;7;31;42mA", 1, 1, 'A', 0xCA},  // reverse after bold and blink
      {"\x1B[0;1;4;2;3;9;22;1;31;40;49;39;35;46mA", 1, 1, 'A', 0x3D},  // a long run
      {"\x1B[0;1;2;3;4;5;7;9;22;23;24;25;27;29;31;42;38;5;226;48;2;10;20;200mA", 1, 1, 'A', 0x1E},
      {"\x1B]8;;https://example.org/\aA\x1B]8;;\x1B\\", 1, 1, 'A', 0x07},
      {"\x1B]4;1;rgb:ff/00/00\aA", 1, 1, 'A', 0x07},
      {"\xB0\xB1\xB2\xDB\xC9", 5, 1, 0xC9, 0x07},         // CP437 glyphs
      {std::string(80, 'x') + "\r\nB", 1, 2, 'B', 0x07},  // an 80-column line and CR LF
      {"\x1B[1;80HZ", 80, 1, 'Z', 0x07},
      {"\x1B[1;80HZ\r\n", 1, 2, ' ', 0x07},  // the wrap was only pending
      {"\x1B[1;80HZY", 1, 2, 'Y', 0x07},
      {"abc\x1B[5;5Hd\x1B[2J*", 1, 1, '*', 0x07},  // clearing goes home
      {"\x1B[5;5H\x1B[s\x1B[1;1Hx\x1B[uy", 5, 5, 'y', 0x07},
      {"\x1B[1;80H\x18", 80, 1, 0x18, 0x07},  // a control glyph wraps like any other
      {"\x1B[1;80H\x18Y", 1, 2, 'Y', 0x07},
      {"\x1B[1;80H\x18\r\n", 1, 2, ' ', 0x07},
      // What the terminal moves moves with its colours: characters and lines put in and
      // taken out, the rows below taken last when they move down.
      {"\x1B[31ma\x1B[32mbc\x1B[1;1H\x1B[P", 1, 1, 'b', 0x02},
      {"ab\x1B[32mc\x1B[1;2H\x1B[2@", 5, 1, 'c', 0x02},
      {"a\r\n\x1B[32mb\x1B[1;1H\x1B[L", 1, 3, 'b', 0x02},
      {"a\r\nb\r\n\x1B[32mc\x1B[1;1H\x1B[M", 1, 2, 'c', 0x02},
      // Text after what changes how the terminal prints lands as the terminal puts it: an
      // insert mode, a reversed screen, a character set, a sequence a CR cut into (the X
      // ends it as an erase of two characters).
      {"\x1B[4hab\x1B[1;1HX", 2, 1, 'a', 0x07},
      {"\x1B[?5hA", 1, 1, 'A', 0x70},
      {"\x1B(0q", 1, 1, 0xC4, 0x07},
      {"abc\x1B[2\rX", 1, 1, ' ', 0x07},
  };
  for (const Case& c : cases) {
    FollowAsVtTerminal();
    pc::crt::ClrScr();
    DoorPrint(c.input);
    EXPECT_EQ(CharAt(c.column, c.row), c.glyph) << Printable(c.input);
    EXPECT_EQ(AttrAt(c.column, c.row), c.attr) << Printable(c.input);
  }
  EXPECT_TRUE(pc::SpeakerLog().empty());  // a BEL ending a string is no bell
}

// Of the bytes below 20h a BBS terminal acts only on NUL, BEL, BS, TAB, LF, CR and ESC; the
// others, and 7Fh, are glyphs: a 0Bh does not scroll, a 0Ch does not clear.
TEST_F(LocalVtTest, ControlCodesShowTheirGlyphs) {
  std::string glyphs;
  for (int c = 0x01; c < 0x20; ++c) {
    if (c != 0x07 && c != 0x08 && c != 0x09 && c != 0x0A && c != 0x0D && c != 0x1B) {
      glyphs += char(c);
    }
  }
  glyphs += '\x7F';
  for (char c : glyphs) {
    FollowAsVtTerminal();
    pc::crt::ClrScr();
    DoorPrint(std::string("top\x1B[5;10H\x1B[1;33m") + c);
    std::string code = "byte " + std::to_string(uint8_t(c));
    EXPECT_EQ(CharAt(10, 5), uint8_t(c)) << code;
    EXPECT_EQ(AttrAt(10, 5), 0x0E) << code;
    EXPECT_EQ(pc::crt::WhereX(), 11) << code;
    EXPECT_EQ(pc::crt::WhereY(), 5) << code;
    EXPECT_EQ(ScreenRow(1), "top") << code;
  }
  FollowAsVtTerminal();
  pc::crt::ClrScr();
  DoorPrint(std::string("a\0b\a", 4));
  EXPECT_EQ(ScreenRow(1), "ab");
  EXPECT_EQ(pc::SpeakerLog().size(), 2u);  // the bell's two tones
}

// Every glyph shows the same in the middle of a row as at its end, where the terminal wraps.
TEST_F(LocalVtTest, GlyphsShowTheSameAnywhereInARow) {
  for (int c = 0x01; c < 0x100; ++c) {
    if (c == 0x07 || c == 0x08 || c == 0x09 || c == 0x0A || c == 0x0D || c == 0x1B) continue;
    const std::string glyph(1, char(c));
    DoorPrint("\x1B[1;35m\x1B[1;79H" + glyph + "\x1B[1;80H" + glyph);
    std::string code = "byte " + std::to_string(c);
    EXPECT_EQ(CharAt(79, 1), CharAt(80, 1)) << code;
    EXPECT_EQ(AttrAt(79, 1), AttrAt(80, 1)) << code;
    EXPECT_EQ(AttrAt(79, 1), 0x0D) << code;
  }
}

// The arrows of a DOS menu line land where the kit's own emulator puts them.
TEST_F(LocalVtTest, ClassicScreenLineAsTheKitShowsIt) {
  const std::string screen = "\x1B[13C\x18 up\x1E\x1F\r\nnext\r\n";
  const std::string expected = std::string(13, ' ') + "\x18 up\x1E\x1F";
  DoorPrint(screen);
  EXPECT_EQ(ScreenRow(1), expected);
  EXPECT_EQ(ScreenRow(2), "next");
  ResetLocalAnsi();
  pc::crt::ClrScr();
  DoorPrint(screen);
  EXPECT_EQ(ScreenRow(1), expected);
  EXPECT_EQ(ScreenRow(2), "next");
}

TEST_F(LocalVtTest, NearestOfTheSixteenColours) {
  struct Case {
    uint8_t r, g, b, pc;
  } cases[] = {
      {0, 0, 0, 0},           {0, 0, 0xAA, 1},        {0xAA, 0x55, 0, 6},
      {0xFF, 0xFF, 0xFF, 15}, {0x60, 0x60, 0x60, 8},  {0xB0, 0xB0, 0xB0, 7},
      {0xFF, 0x00, 0x00, 4},  {0xFF, 0x40, 0x40, 12}, {0x30, 0x30, 0xC0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NearestPcColour(c.r, c.g, c.b), c.pc)
        << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST_F(LocalVtTest, StatusBarRowsAndLocalWritesStay) {
  DoorPrint("above the bar\r\n\r\n\r\n\x10 menu \x11");
  ShowStatusLines("one", "two");
  // The new terminal holds what the window showed, control glyphs too.
  DoorPrint("\x1B[23;1H\n");
  EXPECT_EQ(ScreenRow(3), "\x10 menu \x11");
  DoorPrint("\x1B[2J");
  // The window moved down two rows; output goes on at the kit's cursor.
  DoorPrint("\x1B[31mred");
  EXPECT_EQ(ScreenRow(2), "two");
  EXPECT_EQ(ScreenRow(3), "red");
  EXPECT_EQ(AttrAt(1, 3), 0x04);
  // A local write goes at the kit's cursor, which follows the terminal's.
  pc::crt::WriteText("!");
  EXPECT_EQ(ScreenRow(3), "red!");
  StatusWrite(15, 1, 10, 1, "bar");
  EXPECT_EQ(ScreenRow(1), "one      bar");
  // Clearing and scrolling stay inside the window; what it held before moves up with it.
  DoorPrint("\x1B[23;1Hlast\r\n\r\n");
  EXPECT_EQ(ScreenRow(1), "one      bar");
  EXPECT_EQ(ScreenRow(2), "two");
  EXPECT_EQ(ScreenRow(23), "last");
  DoorPrint("\x1B[2J\x1B[42mX");
  EXPECT_EQ(ScreenRow(1), "one      bar");
  EXPECT_EQ(ScreenRow(3), "X");
  EXPECT_EQ(AttrAt(1, 3), 0x24);
  HideStatusLines();
  DoorPrint("\r\nY");
  EXPECT_EQ(ScreenRow(4), "Y");
  EXPECT_EQ(AttrAt(1, 4), 0x24);  // the pen outlasts the window's change
}

// A picture with 300 BELs: nobody hears them without a console, so they take none of the
// clock; with one, every beep is heard out.
TEST_F(DoorRig, BellsTakeNoTimeWithNobodyToHearThem) {
  GoRemote();
  const std::string picture = [] {
    std::string p;
    for (int i = 0; i < 300; ++i) p += "\x1B[3" + std::to_string(i % 8) + "m*\a";
    return p;
  }();
  for (bool vt : {false, true}) {
    for (bool heard : {false, true}) {
      ResetLocalAnsi();
      if (vt) FollowAsVtTerminal();
      pc::ClearSpeakerLog();
      pc::SetSpeakerListener(heard ? +[](unsigned) {} : nullptr);
      line_.sent.clear();
      int64_t start = pc::M().Time().LocalUs();
      for (size_t at = 0; at < picture.size(); at += 200) DoorPrint(picture.substr(at, 200));
      int64_t took = pc::M().Time().LocalUs() - start;
      pc::SetSpeakerListener(nullptr);
      std::string mode = std::string(vt ? "vt" : "kit") + (heard ? ", heard" : ", unheard");
      EXPECT_EQ(Sent(), picture) << mode;
      ASSERT_EQ(pc::SpeakerLog().size(), 600u) << mode;
      EXPECT_EQ(pc::SpeakerLog()[598].hz, 400u) << mode;
      int64_t lowTone = pc::SpeakerLog()[599].endUs - pc::SpeakerLog()[599].startUs;
      if (heard) {
        EXPECT_GE(lowTone, 100'000) << mode;
        EXPECT_GE(took, 300 * 250'000) << mode;
      } else {
        EXPECT_EQ(lowTone, 100'000) << mode;
        EXPECT_EQ(took, 0) << mode;
      }
    }
  }
  ResetLocalAnsi();
}

}  // namespace
