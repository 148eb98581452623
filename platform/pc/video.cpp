/*
 * Serves the int 10h text functions by reading and writing the machine's video memory and BIOS
 * data area directly, with no screen state kept on the C++ side. VideoBios picks a helper by AH
 * and hands it the register set, which carries both arguments and results. SetMode lays down the
 * mode, row count and cursor from which the other functions work out cell addresses and limits, so
 * a mode must be set before anything is drawn. Everything works on the current machine, M().
 */
#include "platform/pc/video.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/bda.h"
#include "platform/pc/bios.h"
#include "platform/pc/speaker.h"

namespace pc::video {

namespace {

constexpr int kVgaScanLines = 400, kEgaScanLines = 350;  // of the text modes
constexpr uint16_t kColourCursor = 0x0607, kMonoCursor = 0x0B0C;
constexpr uint16_t kCrtcColour = 0x3D4, kCrtcMono = 0x3B4;
constexpr uint8_t kEgaInfo = 0x60;      // 256 KiB, EGA/VGA active, cursor emulation on
constexpr uint8_t kEgaSwitches = 0x09;  // switch settings of a VGA on a colour monitor
constexpr uint16_t kVgaFlags = 0x89;    // byte: bit 4 400 scan lines
constexpr uint8_t kVgaFlags400 = 0x11;
constexpr size_t kVideoMemory = 0x8000;  // what a mode set clears (32 KiB of text pages)

bool EgaOrVga() {
  VideoAdapter adapter = M().videoAdapter;
  return adapter == VideoAdapter::kVga || adapter == VideoAdapter::kEga;
}

uint8_t* Mem() {
  return M().Memory();
}

// The character is the low byte and the attribute the high one: 'A' in yellow on blue reads as
// 1E41h.
uint16_t CellWord(int column, int row) {
  uint32_t a = CellAddress(column, row);
  return uint16_t(Mem()[a] | (Mem()[a + 1] << 8));
}

// The page size the BIOS keeps at 0040:004C: the screen's bytes rounded up to 256.
uint16_t PageSize(int rows) {
  // 25 rows take 4000 bytes and give 4096; 50 rows take 8000 and give 8192.
  return uint16_t((rows * kColumns * 2 + 0xFF) & ~0xFF);
}

// The row count is stored less one, which Rows() adds back. The three fields describe one layout
// and have to change together.
void SetRows(int rows, int charHeight) {
  bda::SetByte(bda::kVideoRows, uint8_t(rows - 1));
  bda::SetWord(bda::kCharHeight, uint16_t(charHeight));
  bda::SetWord(bda::kVideoPageSize, PageSize(rows));
}

// Moves whole rows of the rectangle: row `to` takes the content of row `from`.
void CopyRow(int left, int right, int from, int to) {
  size_t bytes = size_t(right - left + 1) * 2;
  std::memmove(Mem() + CellAddress(left, to), Mem() + CellAddress(left, from), bytes);
}

// Cuts the caller's right and bottom down to the screen, so DL=FFh means column 79. Left and top
// are not adjusted: a negative or empty rectangle returns false and nothing may be drawn.
bool ClipRectangle(int& left, int& top, int& right, int& bottom) {
  right = std::min(right, kColumns - 1);
  bottom = std::min(bottom, Rows() - 1);
  return left >= 0 && top >= 0 && left <= right && top <= bottom;
}

// Int 10h AH=0Eh: writes like a terminal, in the attribute already on the screen.
void Teletype(uint8_t ch) {
  int column = CursorColumn(), row = CursorRow();
  switch (ch) {
    case 0x07:
      Beep();
      // The bell returns early because it neither moves the cursor nor scrolls.
      return;
    case 0x08:
      // Backspace only moves, erasing nothing, and stops at column 0 instead of going up a row.
      if (column > 0) --column;
      break;
    case 0x0A:
      ++row;
      break;
    case 0x0D:
      column = 0;
      break;
    default:
      // Only the character byte is written, so the cell keeps its colours.
      Mem()[CellAddress(column, row)] = ch;
      if (++column == kColumns) {
        column = 0;
        ++row;
      }
  }
  // A line feed or a wrap on the last row ends here. The fill attribute is taken from the last row
  // before it scrolls, at the column the cursor will have.
  if (row == Rows()) {
    --row;
    uint8_t attr = uint8_t(CellWord(column, row) >> 8);
    ScrollUp(0, 0, kColumns - 1, row, 1, attr);
  }
  SetCursor(column, row);
}

// Int 10h AH=11h: character generator. The loads answer as a VGA does: the rows follow
// the font height.
void CharacterGenerator(Regs& r) {
  switch (r.al()) {
    case 0x01:
    case 0x11:
      LoadFont(14);
      break;
    case 0x02:
    case 0x12:
      LoadFont(8);
      break;
    case 0x04:
    case 0x14:
      LoadFont(16);
      break;
    case 0x30:  // font information; no font table is addressable
      r.cx = uint16_t(CharHeight());
      r.set_dl(uint8_t(Rows() - 1));
      r.es = 0;
      r.bp = 0;
      break;
  }
}

// Int 10h AH=12h: alternate select. Only the EGA information request is answered.
void AlternateSelect(Regs& r) {
  // An unanswered request leaves the registers untouched, which is how a caller that preset CX
  // recognises an older adapter.
  if (r.bl() != 0x10 || !EgaOrVga()) return;
  r.set_bh(IsMono() ? 1 : 0);
  r.set_bl(3);  // 256 KiB
  r.cx = kEgaSwitches;
}

// Int 10h AH=1Ah: display combination.
void DisplayCombination(Regs& r) {
  if (r.al() > 1 || M().videoAdapter != VideoAdapter::kVga) return;
  // AL=1 is acknowledged with 1Ah too, but BX stays as it was. AL has to be tested before the
  // acknowledgement overwrites it.
  if (r.al() == 0) r.bx = IsMono() ? kVgaMono : kVgaColour;
  r.set_al(0x1A);
}

void ReadCell(Regs& r) {
  uint16_t cell = CellWord(CursorColumn(), CursorRow());
  r.ax = cell;
}

// Int 10h AH=09h/0Ah: count copies of a character from the cursor on; the cursor stays.
void WriteCells(Regs& r, bool withAttr) {
  int column = CursorColumn(), row = CursorRow();
  // Cells left up to the end of the screen: at column 79 of row 24 of 25 this is 1, whatever CX
  // asks for. Before that limit the run continues onto the following rows.
  int room = (Rows() - row) * kColumns - column;
  int count = std::min<int>(r.cx, room);
  for (int i = 0; i < count; ++i) {
    uint32_t a = CellAddress(column, row) + uint32_t(i) * 2;
    Mem()[a] = r.al();
    if (withAttr) Mem()[a + 1] = r.bl();
  }
}

// Changes the blink bit alone; after a mode 3 set, BL=0 turns 29h into 09h.
void SetBlink(uint8_t bl) {
  uint8_t control = bda::Byte(kModeControl);
  bda::SetByte(kModeControl, bl ? (control | kBlinkEnabled) : (control & ~kBlinkEnabled));
}

}  // namespace

uint8_t Mode() {
  return bda::Byte(bda::kVideoMode);
}
bool IsMono() {
  return Mode() == 7;
}
uint16_t ScreenSeg() {
  return IsMono() ? kMonoSeg : kColourSeg;
}
int Rows() {
  // Programs can write this byte themselves, so it is clamped: FFh gives 50 rows, not 256.
  return std::clamp(bda::Byte(bda::kVideoRows) + 1, 1, kMaxRows);
}
int CharHeight() {
  return bda::Word(bda::kCharHeight);
}
bool BlinkEnabled() {
  return bda::Byte(kModeControl) & kBlinkEnabled;
}

// An unsupported mode returns before the first write, so the old mode stays wholly in force.
void SetMode(uint8_t al) {
  uint8_t mode = al & 0x7F;
  if (mode != 2 && mode != 3 && mode != 7) return;
  bool mono = mode == 7;
  // Stored first because ScreenSeg() below derives the segment to clear from it.
  bda::SetByte(bda::kVideoMode, mode);
  bda::SetWord(bda::kVideoColumns, kColumns);
  bda::SetWord(bda::kVideoPageStart, 0);
  for (uint16_t page = 0; page < 8; ++page) bda::SetWord(bda::kCursorPos + page * 2, 0);
  bda::SetWord(bda::kCursorShape, mono ? kMonoCursor : kColourCursor);
  bda::SetByte(bda::kVideoPage, 0);
  bda::SetWord(bda::kCrtcBase, mono ? kCrtcMono : kCrtcColour);
  // Both values have the blink bit set, so a mode set also undoes an earlier SetBlink(0).
  bda::SetByte(kModeControl, mode == 2 ? 0x2D : 0x29);
  bda::SetByte(bda::kEgaInfo, kEgaInfo);
  bda::SetByte(bda::kEgaSwitches, kEgaSwitches);
  bda::SetByte(kVgaFlags, kVgaFlags400);
  SetRows(25, 16);
  // Keeping video memory spares only the cells; the cursor, row count and blink state have already
  // been reset.
  if (al & 0x80) return;
  uint32_t base = Linear(ScreenSeg(), 0);
  for (size_t i = 0; i < kVideoMemory; i += 2) {
    Mem()[base + i] = uint8_t(kBlank);
    Mem()[base + i + 1] = uint8_t(kBlank >> 8);
  }
}

// The division drops leftover scan lines: 350 / 8 gives 43 rows, 400 / 14 gives 28. Height must
// not be zero. Video memory is left alone.
void LoadFont(int height) {
  if (!EgaOrVga()) return;
  int scanLines = M().videoAdapter == VideoAdapter::kEga ? kEgaScanLines : kVgaScanLines;
  int rows = scanLines / height;
  SetRows(rows, height);
  // Going from 50 rows to 25 with the cursor on row 40 would leave it off the screen, so it moves
  // to row 24.
  if (CursorRow() >= rows) SetCursor(CursorColumn(), rows - 1);
}

int CursorColumn() {
  return bda::Byte(bda::kCursorPos);
}
int CursorRow() {
  return bda::Byte(bda::kCursorPos + 1);
}

// Nothing is range-checked here; a column above 255 would spill into the row byte.
void SetCursor(int column, int row) {
  bda::SetWord(bda::kCursorPos, uint16_t((row << 8) | column));
}

uint16_t CursorShape() {
  return bda::Word(bda::kCursorShape);
}
void SetCursorShape(uint16_t shape) {
  bda::SetWord(bda::kCursorShape, shape);
}

bool CursorVisible(uint16_t shape) {
  uint8_t start = uint8_t(shape >> 8), end = uint8_t(shape);
  return !(start & 0x20) && (start & 0x1F) <= (end & 0x1F);
}

// Stops at the end of the screen: from column 70 of the last row at most 10 cells are written. A
// zero or negative count writes nothing.
void Fill(int column, int row, int count, uint8_t ch, uint8_t attr) {
  int room = (Rows() - row) * kColumns - column;
  count = std::min(count, room);
  if (count <= 0) return;
  uint8_t* cell = Mem() + CellAddress(column, row);
  for (int i = 0; i < count; ++i, cell += 2) {
    cell[0] = ch;
    cell[1] = attr;
  }
}

void ScrollUp(int left, int top, int right, int bottom, int lines, uint8_t attr) {
  if (!ClipRectangle(left, top, right, bottom)) return;
  int height = bottom - top + 1;
  if (lines <= 0 || lines > height) lines = height;
  // Runs from the top so that each source row is read before it is overwritten. For rows 1-3 and
  // one line: 2 to 1, 3 to 2, then row 3 is blanked. When lines equals the height no row is copied
  // and the loop below blanks them all.
  for (int row = top; row + lines <= bottom; ++row) CopyRow(left, right, row + lines, row);
  for (int row = bottom - lines + 1; row <= bottom; ++row) {
    Fill(left, row, right - left + 1, ' ', attr);
  }
}

void ScrollDown(int left, int top, int right, int bottom, int lines, uint8_t attr) {
  if (!ClipRectangle(left, top, right, bottom)) return;
  int height = bottom - top + 1;
  if (lines <= 0 || lines > height) lines = height;
  // The mirror image of ScrollUp: it must start at the bottom, or the top row would be copied over
  // and over down the rectangle.
  for (int row = bottom; row - lines >= top; --row) CopyRow(left, right, row - lines, row);
  for (int row = top; row < top + lines; ++row) Fill(left, row, right - left + 1, ' ', attr);
}

// A function number without a case returns with the registers unchanged.
void VideoBios(Regs& r) {
  switch (r.ah()) {
    case 0x00:
      SetMode(r.al());
      break;
    case 0x01:
      SetCursorShape(r.cx);
      break;
    case 0x02:
      // DX already has the layout of the stored word, row in DH and column in DL. The mask keeps
      // the page within the eight stored positions.
      bda::SetWord(uint16_t(bda::kCursorPos + (r.bh() & 7) * 2), r.dx);
      break;
    case 0x03:
      r.dx = bda::Word(uint16_t(bda::kCursorPos + (r.bh() & 7) * 2));
      r.cx = CursorShape();
      break;
    case 0x06:
      ScrollUp(r.cl(), r.ch(), r.dl(), r.dh(), r.al(), r.bh());
      break;
    case 0x07:
      ScrollDown(r.cl(), r.ch(), r.dl(), r.dh(), r.al(), r.bh());
      break;
    case 0x08:
      ReadCell(r);
      break;
    case 0x09:
      WriteCells(r, true);
      break;
    case 0x0A:
      WriteCells(r, false);
      break;
    case 0x0E:
      Teletype(r.al());
      break;
    case 0x0F:
      r.set_al(Mode());
      r.set_ah(kColumns);
      r.set_bh(bda::Byte(bda::kVideoPage));
      break;
    case 0x10:
      if (r.al() == 0x03) SetBlink(r.bl());
      break;
    case 0x11:
      CharacterGenerator(r);
      break;
    case 0x12:
      AlternateSelect(r);
      break;
    case 0x1A:
      DisplayCombination(r);
      break;
  }
}

}  // namespace pc::video

namespace pc {

void InstallVideoBios(Machine& machine) {
  // SetMode writes through the current machine, so the scope has to be in place before it.
  MachineScope scope(machine);
  video::SetMode(3);
  SetIntVec(0x10, video::VideoBios);
}

}  // namespace pc
