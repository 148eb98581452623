/*
 * Checks the local status rows on the shared door test rig, comparing characters, attributes, the
 * window and the hardware cursor after each call. Showing the bar moves the window's top to row 3
 * and hiding it moves it back, so the cursor is checked in absolute screen positions, which must
 * not jump. The remaining tests cover colour switching, clipping, monochrome mapping, cursor
 * shapes and the shift keys.
 */
#include "doorkit/io/local_screen.h"

#include "doorkit/io/door_output.h"
#include "doorkit/io/door_test_rig.h"
#include "platform/pc/bda.h"

namespace {

using door_test::DoorRig;

constexpr uint8_t kBarText = 0x70, kBarHighlight = 0x74;  // black / red on light grey

// The high byte of WindMin is the window's top row counted from 0.
int WindowTop() {
  return (pc::crt::WindMin() >> 8) + 1;
}

TEST_F(DoorRig, StatusLinesShrinkTheWindowOnceAndKeepTheCursorsScreenRow) {
  doorState.carrierCheck = false;
  pc::crt::GotoXY(5, 10);
  pc::crt::SetTextAttr(0x1E);
  // The saved row 10 becomes 8 in a window that starts at row 3, which is still screen row 10.
  ShowStatusLines("one", "two");
  EXPECT_EQ(ScreenRow(1), "one");
  EXPECT_EQ(ScreenRow(2), "two");
  EXPECT_EQ(AttrAt(1, 1), kBarText);
  EXPECT_EQ(AttrAt(80, 2), kBarText);  // cleared to the end in the bar colours
  EXPECT_TRUE(doorState.statusBarShown);
  EXPECT_EQ(WindowTop(), 3);
  EXPECT_EQ(pc::video::CursorRow() + 1, 10);
  EXPECT_EQ(pc::video::CursorColumn() + 1, 5);
  EXPECT_EQ(pc::crt::TextAttr(), 0x1E);

  // With the bar already shown the two rows are only redrawn; taking 2 from the saved row again
  // would move the cursor up.
  ShowStatusLines("uno", "dos");
  EXPECT_EQ(WindowTop(), 3);
  EXPECT_EQ(pc::video::CursorRow() + 1, 10);
  EXPECT_EQ(ScreenRow(1), "uno");

  DoorPrint("x");  // door output stays below the bar
  EXPECT_EQ(ScreenRow(10).substr(4), "x");

  HideStatusLines();
  EXPECT_FALSE(doorState.statusBarShown);
  EXPECT_EQ(WindowTop(), 1);
  EXPECT_EQ(ScreenRow(1), "");
  EXPECT_EQ(ScreenRow(2), "");
  EXPECT_EQ(pc::video::CursorRow() + 1, 10);
  EXPECT_EQ(pc::video::CursorColumn() + 1, 6);

  pc::crt::GotoXY(1, 1);
  // Without the early return the saved row would become 1 + 2 = 3 and the cursor would move down.
  HideStatusLines();  // not shown: nothing happens
  EXPECT_EQ(pc::video::CursorRow(), 0);
}

TEST_F(DoorRig, ACursorInTheStatusRowsGoesToTheWindowTop) {
  pc::crt::GotoXY(7, 1);
  // Row 1 - 2 = -1 is raised to 1, the window's first row, which is screen row 3; the column is
  // kept.
  ShowStatusLines("a", "b");
  EXPECT_EQ(pc::video::CursorRow() + 1, 3);
  EXPECT_EQ(pc::video::CursorColumn() + 1, 7);
}

TEST_F(DoorRig, CaretsToggleTheColourAcrossLines) {
  // The highlight flag is not reset between lines: three carets leave it on for the e, and the
  // fourth turns it off.
  ShowStatusLines(" a^b^c^d", "e^f");
  EXPECT_EQ(ScreenRow(1), " abcd");
  EXPECT_EQ(AttrAt(2, 1), kBarText);
  EXPECT_EQ(AttrAt(3, 1), kBarHighlight);
  EXPECT_EQ(AttrAt(4, 1), kBarText);
  EXPECT_EQ(AttrAt(5, 1), kBarHighlight);
  EXPECT_EQ(AttrAt(1, 2), kBarHighlight);  // the odd caret carried over
  EXPECT_EQ(AttrAt(2, 2), kBarText);
  EXPECT_FALSE(doorState.statusHighlightOn);
}

TEST_F(DoorRig, AStatusRowLongerThanTheScreenDoesNotSpillOver) {
  // Characters past column 80 are dropped, but the caret after them still switches the flag.
  ShowStatusLines(std::string(85, 'a'), std::string(90, 'b') + "^");
  EXPECT_EQ(ScreenRow(1), std::string(80, 'a'));
  EXPECT_EQ(ScreenRow(2), std::string(80, 'b'));
  EXPECT_EQ(ScreenRow(3), "");
  EXPECT_TRUE(doorState.statusHighlightOn);
}

TEST_F(DoorRig, StatusWriteOnlyInsideTheTwoRows) {
  pc::crt::GotoXY(3, 5);
  pc::crt::SetTextAttr(0x07);
  // Only the low three bits of background 15 count, giving 0x70; with blink 0x80 and colour 0x0A
  // that makes 0xFA.
  StatusWrite(0x8A, 15, 78, 1, "\x04");
  EXPECT_EQ(ScreenRow(1).substr(77), "\x04");
  EXPECT_EQ(AttrAt(78, 1), 0xFA);  // blinking light green on light grey
  EXPECT_EQ(pc::video::CursorRow() + 1, 5);
  EXPECT_EQ(pc::crt::TextAttr(), 0x07);

  StatusWrite(15, 0, 1, 3, "no");
  StatusWrite(15, 0, 81, 1, "no");
  StatusWrite(15, 0, 0, 2, "no");
  EXPECT_EQ(ScreenRow(3), "");
  EXPECT_EQ(ScreenRow(2), "");
}

TEST_F(DoorRig, MonochromeStatusColours) {
  doorState.monochrome = true;
  // On background 7 the text turns black and keeps only its blink, so 0x8C gives 0xF0. Other
  // backgrounds become black and the text grey or bright: 0x84 is 132, which maps to 135, or 0x87.
  struct {
    uint8_t fg, bg, attr;
  } cases[] = {{4, 7, 0x70},    {0x8C, 7, 0xF0}, {4, 1, 0x07}, {12, 1, 0x0F},
               {0x84, 2, 0x87}, {0x8C, 2, 0x8F}, {7, 3, 0x07}, {15, 3, 0x0F}};
  for (const auto& c : cases) {
    StatusWrite(c.fg, c.bg, 1, 1, "m");
    EXPECT_EQ(AttrAt(1, 1), c.attr) << int(c.fg) << "/" << int(c.bg);
  }
}

TEST_F(DoorRig, CursorShapesAndTheRememberedShape) {
  struct {
    char letter;
    uint16_t shape;
  } cases[] = {{'B', 0x0007}, {'h', 0x0407}, {'U', 0x0607}, {'N', 0x2000}};
  // The high byte is the cursor's start line and the low byte its end line; the lower-case h shows
  // that case is ignored.
  for (const auto& c : cases) {
    SetCursorShape(c.letter);
    EXPECT_EQ(pc::video::CursorShape(), c.shape) << c.letter;
  }
  SetCursorShape('x');  // unknown letters change nothing
  EXPECT_EQ(pc::video::CursorShape(), 0x2000);
  SetCursorShape('H');
  // Hiding does not replace the remembered shape, so restoring brings back the half block.
  HideCursor();
  RestoreCursorShape();
  EXPECT_EQ(pc::video::CursorShape(), 0x0407);
}

TEST_F(DoorRig, BiosGotoXYIgnoresTheWindow) {
  pc::crt::Window(1, 3, 80, 25);
  // GotoXY would count row 1 from the window's top and land on screen row 3.
  BiosGotoXY(10, 1);
  EXPECT_EQ(pc::video::CursorRow(), 0);
  EXPECT_EQ(pc::video::CursorColumn(), 9);
}

TEST_F(DoorRig, ShiftDownReadsEitherShiftKey) {
  struct {
    uint8_t flags;
    bool down;
  } cases[] = {{0, false},
               {pc::bda::kLeftShift, true},
               {pc::bda::kRightShift, true},
               {pc::bda::kCtrl | pc::bda::kAlt | pc::bda::kCapsLock, false}};
  for (const auto& c : cases) {
    // The flags are set directly in the BIOS data area, so no key press has to be simulated.
    pc::bda::SetByte(pc::bda::kShiftFlags, c.flags);
    EXPECT_EQ(ShiftDown(), c.down) << int(c.flags);
  }
}

}  // namespace
