/*
 * Drives the video BIOS as a DOS program would, through int 10h with packed registers, and checks
 * the results in the BIOS data area and in video memory. The fixture installs the BIOS on a new
 * machine for each test, so no screen state carries over between tests, though it does between the
 * cases inside one.
 */
#include "platform/pc/video.h"

#include <gtest/gtest.h>

#include "platform/pc/bda.h"
#include "platform/pc/bios.h"

namespace pc {
namespace {

class VideoTest : public ::testing::Test {
 protected:
  VideoTest() : machine_(std::make_unique<ManualClock>(0)), scope_(machine_) {
    InstallBios(machine_);
  }

  // Returns the registers as the interrupt left them. AX packs function and argument: 0601h is
  // AH=06h with AL=1.
  Regs Int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    Intr(0x10, r);
    return r;
  }

  // Follows the segment of the current mode, so it reads the screen being displayed.
  uint16_t Cell(int column, int row) {
    return Peek16(video::ScreenSeg(), uint16_t((row * 80 + column) * 2));
  }

  // Declared before scope_, which needs a constructed machine and must be destroyed first.
  Machine machine_;
  MachineScope scope_;
};

TEST_F(VideoTest, ModeSetFillsDataAreaAndClearsScreen) {
  struct Case {
    uint8_t mode;
    uint16_t seg, crtc, shape;
    uint8_t egaBh;
  };
  for (Case c : {Case{3, 0xB800, 0x3D4, 0x0607, 0}, Case{7, 0xB000, 0x3B4, 0x0B0C, 1}}) {
    SCOPED_TRACE(int(c.mode));
    // Dirties the first cell and moves the cursor to row 5, column 16, so that the checks below
    // can't pass on leftovers.
    Poke16(c.seg, 0, 0x1E41);
    Int10(0x0200, 0, 0, 0x0510);
    Int10(c.mode);
    EXPECT_EQ(bda::Byte(bda::kVideoMode), c.mode);
    EXPECT_EQ(bda::Word(bda::kVideoColumns), 80);
    EXPECT_EQ(bda::Byte(bda::kVideoRows), 24);
    EXPECT_EQ(bda::Word(bda::kCharHeight), 16);
    EXPECT_EQ(bda::Word(bda::kCrtcBase), c.crtc);
    EXPECT_EQ(bda::Word(bda::kCursorPos), 0);
    EXPECT_EQ(bda::Word(bda::kCursorShape), c.shape);
    EXPECT_EQ(Peek16(c.seg, 0), video::kBlank);
    Regs mode = Int10(0x0F00);
    EXPECT_EQ(mode.al(), c.mode);
    EXPECT_EQ(mode.ah(), 80);
    // FFFFh in CX is a marker: it survives if nobody answers the request.
    Regs ega = Int10(0x1200, 0x0010, 0xFFFF);
    EXPECT_NE(ega.cx, 0xFFFF);
    EXPECT_EQ(ega.bh(), c.egaBh);
  }
  // Bit 7 keeps video memory.
  Poke16(0xB800, 0, 0x1E41);
  // AL=83h is mode 3 with bit 7 set. The screen comes from mode 7 here, so this is a real mode
  // change.
  Int10(0x0083);
  EXPECT_EQ(Peek16(0xB800, 0), 0x1E41);
}

TEST_F(VideoTest, FontLoadsChangeRowsAsOnAVga) {
  struct Case {
    uint16_t ax;
    int rows, height;
  };
  // On 400 scan lines, heights 8, 14 and 16 give 50, 28 and 25 rows. 1102h checks that the
  // lower-numbered form of the load acts the same.
  for (Case c :
       {Case{0x1112, 50, 8}, Case{0x1111, 28, 14}, Case{0x1114, 25, 16}, Case{0x1102, 50, 8}}) {
    SCOPED_TRACE(c.ax);
    Int10(c.ax);
    EXPECT_EQ(bda::Byte(bda::kVideoRows) + 1, c.rows);
    EXPECT_EQ(bda::Word(bda::kCharHeight), c.height);
    Regs info = Int10(0x1130);
    EXPECT_EQ(info.dl() + 1, c.rows);
    EXPECT_EQ(info.cx, c.height);
  }
  Int10(0x1112);
  Int10(0x0003);
  EXPECT_EQ(bda::Byte(bda::kVideoRows), 24);
}

// Only an EGA or a VGA answers the EGA information request (CX comes back changed) and loads
// the 8x8 font, on its own number of scan lines; only a VGA tells its display combination.
TEST_F(VideoTest, WhatEachAdapterAnswers) {
  struct Case {
    VideoAdapter adapter;
    bool egaInfo;
    int rowsWith8x8;
    bool combination;
  };
  for (Case c :
       {Case{VideoAdapter::kVga, true, 50, true}, Case{VideoAdapter::kEga, true, 43, false},
        Case{VideoAdapter::kCga, false, 25, false}, Case{VideoAdapter::kMda, false, 25, false}}) {
    SCOPED_TRACE(int(c.adapter));
    machine_.videoAdapter = c.adapter;
    // Brings the screen back to 25 rows; otherwise the CGA case would start with the 43 rows the
    // EGA case left behind.
    Int10(0x0003);
    EXPECT_EQ(Int10(0x1200, 0x0010, 0xFFFF).cx != 0xFFFF, c.egaInfo);
    Int10(0x1112);
    EXPECT_EQ(bda::Byte(bda::kVideoRows) + 1, c.rowsWith8x8);
    // AL goes in as 0 and stays 0 on an adapter that doesn't answer.
    EXPECT_EQ(Int10(0x1A00).al() == 0x1A, c.combination);
  }
}

TEST_F(VideoTest, CursorPositionAndShapeRoundTrip) {
  Int10(0x0200, 0, 0, 0x1834);  // row 24, column 52
  Int10(0x0100, 0, 0x2000);     // hidden
  Regs r = Int10(0x0300);
  EXPECT_EQ(r.dx, 0x1834);
  EXPECT_EQ(r.cx, 0x2000);
  EXPECT_EQ(bda::Word(bda::kCursorPos), 0x1834);
  // A cursor is hidden in two ways: by bit 5 of the start line, or by a start line past the end
  // line, as with 7 and 6.
  EXPECT_FALSE(video::CursorVisible(0x2000));
  EXPECT_FALSE(video::CursorVisible(0x0706));
  EXPECT_TRUE(video::CursorVisible(0x0007));
}

TEST_F(VideoTest, ScrollMovesOnlyTheRectangle) {
  for (int row = 0; row < 5; ++row) {
    for (int column = 0; column < 80; ++column) {
      // Each row is filled with its own digit, so a cell tells which row it came from.
      Poke16(0xB800, uint16_t((row * 80 + column) * 2), uint16_t(0x0700 | ('0' + row)));
    }
  }
  Int10(0x0601, 0x1F00, 0x0102, 0x0304);  // rows 1-3, columns 2-4 up by one, blue fill
  EXPECT_EQ(Cell(2, 1), 0x0732);
  EXPECT_EQ(Cell(4, 2), 0x0733);
  EXPECT_EQ(Cell(3, 3), 0x1F20);
  EXPECT_EQ(Cell(1, 1), 0x0731);  // left of the rectangle
  EXPECT_EQ(Cell(5, 3), 0x0733);  // right of it
  EXPECT_EQ(Cell(2, 4), 0x0734);  // below it
  // Scrolling back down returns the '2' to row 2, while row 1 comes in blank: its '1' was lost in
  // the first scroll.
  Int10(0x0701, 0x0700, 0x0102, 0x0304);
  EXPECT_EQ(Cell(2, 1), 0x0720);
  EXPECT_EQ(Cell(2, 2), 0x0732);
}

TEST_F(VideoTest, TeletypeWrapsAndScrollsInTheAttributeOnScreen) {
  Int10(0x0900 | 'x', 0x004E, 80);  // fills row 0 with yellow on red 'x', cursor stays
  EXPECT_EQ(Cell(79, 0), 0x4E78);
  EXPECT_EQ(Cell(0, 1), 0x0720);
  // Writing in the last cell wraps to a row below the screen, which forces the scroll.
  Int10(0x0200, 0, 0, 0x184F);  // bottom-right corner
  Int10(0x0E00 | 'z');
  EXPECT_EQ(Cell(79, 23), 0x077A);  // written, then the screen scrolled
  EXPECT_EQ(Cell(0, 0), 0x0720);    // the red row went up and out
  EXPECT_EQ(bda::Word(bda::kCursorPos), 0x1800);
  // Backspace leaves the 'a' in place until 'b' overwrites it. The carriage return then puts the
  // cursor back on that cell for the AH=08h read.
  Int10(0x0E00 | 'a');
  Int10(0x0E08);
  Int10(0x0E00 | 'b');
  Int10(0x0E0D);
  EXPECT_EQ(Cell(0, 24), 0x0762);
  EXPECT_EQ(Int10(0x0800).ax, 0x0762);
}

}  // namespace
}  // namespace pc
