#include "doorkit/io/local_screen.h"

#include <algorithm>

#include "doorkit/io/door_state.h"
#include "platform/pc/bda.h"
#include "platform/pc/crt.h"
#include "platform/pc/machine.h"

namespace {

constexpr int kColumns = 80;

struct CursorSlot {
  uint8_t column = 1, row = 1, attr = 0x07;
};
CursorSlot savedCursor;
char savedShape = 'U';

// The hardware cursor's column on the screen, 1-based.
int ScreenColumn() {
  return (pc::bda::Word(pc::bda::kCursorPos) & 0xFF) + 1;
}

void SetLocalColours(uint8_t foreground, uint8_t background) {
  pc::crt::TextColor(foreground);
  pc::crt::TextBackground(background);
}

// A monochrome display shows only grey, bright and black: every colour pair becomes one of
// those, keeping intensity and blink.
void MapMonochrome(uint8_t& fg, uint8_t& bg) {
  if (bg == 7) {
    fg = fg > 128 ? 128 : 0;
    return;
  }
  bg = 0;
  if (fg <= 6)
    fg = 7;
  else if (fg >= 8 && fg <= 14)
    fg = 15;
  else if (fg >= 128 && fg <= 134)
    fg = 135;
  else if (fg >= 136 && fg <= 142)
    fg = 143;
}

void LocalWindowFrom(int firstRow) {
  pc::crt::Window(1, firstRow, kColumns, pc::crt::ScreenRows());
}

}  // namespace

void SaveLocalCursor() {
  savedCursor = {uint8_t(pc::crt::WhereX()), uint8_t(pc::crt::WhereY()), pc::crt::TextAttr()};
}

void RestoreLocalCursor() {
  pc::crt::GotoXY(savedCursor.column, savedCursor.row);
  pc::crt::SetTextAttr(savedCursor.attr);
}

void BiosGotoXY(uint8_t column, uint8_t row) {
  pc::Regs r;
  r.set_ah(0x02);
  r.set_bh(0);
  r.set_dh(uint8_t(row - 1));
  r.set_dl(uint8_t(column - 1));
  pc::Intr(0x10, r);
}

void SetCursorShape(char letter) {
  struct Shape {
    char letter;
    uint8_t start, end;
  };
  static constexpr Shape kShapes[] = {{'B', 0, 7}, {'U', 6, 7}, {'H', 4, 7}, {'N', 0x20, 0}};
  if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
  for (const Shape& shape : kShapes) {
    if (shape.letter != letter) continue;
    pc::Regs r;
    r.set_ah(0x01);
    r.set_ch(shape.start);
    r.set_cl(shape.end);
    pc::Intr(0x10, r);
    if (letter != 'N') savedShape = letter;
    return;
  }
}

void HideCursor() {
  SetCursorShape('N');
}
void RestoreCursorShape() {
  SetCursorShape(savedShape);
}

bool ShiftDown() {
  return pc::bda::ShiftFlags() & (pc::bda::kLeftShift | pc::bda::kRightShift);
}

void StatusWrite(uint8_t fg, uint8_t bg, uint8_t column, uint8_t row, std::string_view text) {
  if (row < 1 || row > 2 || column < 1 || column > kColumns) return;
  if (doorState.monochrome) MapMonochrome(fg, bg);
  SaveLocalCursor();
  HideCursor();
  SetLocalColours(fg, bg);
  BiosGotoXY(column, row);
  pc::crt::WriteText(text);
  RestoreLocalCursor();
  RestoreCursorShape();
}

// Characters that would fall beyond column 80 are dropped (their carets still switch the
// colour), so a long row never wraps into the row below it.
void StatusLine(std::string_view text) {
  int column = ScreenColumn();
  for (char c : text) {
    if (c == '^') {
      doorState.statusHighlightOn = !doorState.statusHighlightOn;
      pc::crt::TextColor(doorState.statusHighlightOn ? doorState.statusHighlightColour
                                                     : doorState.statusTextColour);
    } else if (column <= kColumns) {
      pc::crt::WriteChar(uint8_t(c));
      ++column;
    }
  }
  if (column <= kColumns) pc::crt::ClrEol();
}

void ShowStatusLines(std::string_view line1, std::string_view line2) {
  SaveLocalCursor();
  HideCursor();
  SetLocalColours(doorState.statusTextColour, doorState.statusBackColour);
  BiosGotoXY(1, 1);
  StatusLine(line1);
  BiosGotoXY(1, 2);
  StatusLine(line2);
  if (!doorState.statusBarShown) {
    LocalWindowFrom(3);
    // The cursor keeps its screen row; one that stood in the status rows goes to the
    // window's first row instead of being lost above it.
    savedCursor.row = uint8_t(std::max(int(savedCursor.row) - 2, 1));
  }
  doorState.statusBarShown = true;
  RestoreLocalCursor();
  RestoreCursorShape();
}

void HideStatusLines() {
  if (!doorState.statusBarShown) return;
  SaveLocalCursor();
  HideCursor();
  LocalWindowFrom(1);
  BiosGotoXY(1, 1);
  pc::crt::ClrEol();
  BiosGotoXY(1, 2);
  pc::crt::ClrEol();
  savedCursor.row = uint8_t(savedCursor.row + 2);
  doorState.statusBarShown = false;
  RestoreLocalCursor();
  RestoreCursorShape();
}
