// The text screen of the virtual PC: text mode 3 (colour, B800:0000) or 7 (monochrome,
// B000:0000), 80 columns by 25, 28, 43 or 50 rows, page 0 displayed, on the adapter the
// machine names (a VGA unless told). Video memory
// and the BIOS data area hold the whole state, so int 10h, the run-time library's console
// and the sysop's terminal all see the same screen.
#pragma once

#include <cstdint>

#include "platform/pc/machine.h"

namespace pc::video {

constexpr uint16_t kColourSeg = 0xB800;
constexpr uint16_t kMonoSeg = 0xB000;
constexpr int kColumns = 80;
constexpr int kMaxRows = 50;
constexpr uint16_t kBlank = 0x0720;  // a space in light grey on black

// Display combination codes of int 10h AX=1A00h.
constexpr uint8_t kVgaColour = 0x08, kVgaMono = 0x07;

// The mode-control byte at 0040:0065; bit 5 set: attribute bit 7 blinks, clear: it brightens
// the background.
constexpr uint16_t kModeControl = 0x65;
constexpr uint8_t kBlinkEnabled = 0x20;

uint8_t Mode();
bool IsMono();
uint16_t ScreenSeg();
int Rows();
// Character cell height in scan lines (16 for 25 rows, 8 for 50).
int CharHeight();
bool BlinkEnabled();

// Linear address of the cell at a 0-based column and row of the displayed page.
inline uint32_t CellAddress(int column, int row) {
  return Linear(ScreenSeg(), 0) + uint32_t(row * kColumns + column) * 2;
}

// Sets a text mode (2, 3 or 7; bit 7 set: keep video memory). Other modes are not modelled
// and leave the screen as it is.
void SetMode(uint8_t mode);
// Loads a ROM font of the given height (8, 14 or 16 lines): the rows become the adapter's
// scan lines / height. A CGA or monochrome adapter has no fonts to load.
void LoadFont(int height);

// The cursor of page 0, 0-based, and its shape (start line high byte, end line low byte).
int CursorColumn();
int CursorRow();
void SetCursor(int column, int row);
uint16_t CursorShape();
void SetCursorShape(uint16_t shape);
// Whether the shape shows a cursor at all (start line bit 5 clear and start not past end).
bool CursorVisible(uint16_t shape);

// Fills count cells from (column, row) on, in reading order, with one character and attribute.
void Fill(int column, int row, int count, uint8_t ch, uint8_t attr);
// Scrolls the rectangle [left, right] x [top, bottom] (0-based, inclusive) up or down by
// lines rows, blanking what comes in with attr; lines 0 or beyond the height clears it.
void ScrollUp(int left, int top, int right, int bottom, int lines, uint8_t attr);
void ScrollDown(int left, int top, int right, int bottom, int lines, uint8_t attr);

// Int 10h: the video BIOS services.
void VideoBios(Regs& r);

}  // namespace pc::video
