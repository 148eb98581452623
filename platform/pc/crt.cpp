#include "platform/pc/crt.h"

#include <algorithm>

#include "platform/pc/bda.h"
#include "platform/pc/machine.h"
#include "platform/pc/speaker.h"
#include "platform/pc/video.h"

namespace pc::crt {

namespace {

// The program's console state. Window edges are 0-based screen coordinates, inclusive.
struct CrtState {
  const Machine* machine = nullptr;
  int left = 0, top = 0, right = video::kColumns - 1, bottom = 24;
  uint8_t attr = 0x07;
  uint8_t normAttr = 0x07;  // the attribute found at start, restored by TextMode
  uint16_t lastMode = kCO80;
  uint8_t pendingScan = 0;  // the second half of an extended key
  bool hasPendingScan = false;
};

CrtState crt;

CrtState& State() {
  if (crt.machine != &M()) Init();
  return crt;
}

void WholeScreen(CrtState& s) {
  s.left = 0;
  s.top = 0;
  s.right = video::kColumns - 1;
  s.bottom = video::Rows() - 1;
}

uint16_t CurrentMode() {
  return uint16_t(video::Mode() | (video::Rows() > 25 ? kFont8x8 : 0));
}

}  // namespace

void Init() {
  crt = CrtState{};
  crt.machine = &M();
  WholeScreen(crt);
  int column = std::min(video::CursorColumn(), video::kColumns - 1);
  int row = std::min(video::CursorRow(), video::Rows() - 1);
  crt.normAttr = M().Memory()[video::CellAddress(column, row) + 1];
  crt.attr = crt.normAttr;
  crt.lastMode = CurrentMode();
}

void TextMode(uint16_t mode) {
  CrtState& s = State();
  Regs r;
  r.ax = uint8_t(mode);
  Intr(0x10, r);
  if (mode & kFont8x8) {
    r.ax = 0x1112;
    r.bx = 0;
    Intr(0x10, r);
  }
  WholeScreen(s);
  s.attr = s.normAttr;
  s.lastMode = CurrentMode();
}

uint16_t LastMode() {
  return State().lastMode;
}
int ScreenRows() {
  return video::Rows();
}
int ScreenColumns() {
  return video::kColumns;
}

void Window(int x1, int y1, int x2, int y2) {
  CrtState& s = State();
  if (x1 < 1 || y1 < 1 || x1 > x2 || y1 > y2) return;
  if (x2 > video::kColumns || y2 > video::Rows()) return;
  s.left = x1 - 1;
  s.top = y1 - 1;
  s.right = x2 - 1;
  s.bottom = y2 - 1;
  video::SetCursor(s.left, s.top);
}

uint16_t WindMin() {
  CrtState& s = State();
  return uint16_t((s.top << 8) | s.left);
}

uint16_t WindMax() {
  CrtState& s = State();
  return uint16_t((s.bottom << 8) | s.right);
}

void GotoXY(int x, int y) {
  CrtState& s = State();
  int column = s.left + x - 1, row = s.top + y - 1;
  if (x < 1 || y < 1 || column > s.right || row > s.bottom) return;
  video::SetCursor(column, row);
}

int WhereX() {
  return video::CursorColumn() - State().left + 1;
}
int WhereY() {
  return video::CursorRow() - State().top + 1;
}

uint8_t TextAttr() {
  return State().attr;
}
void SetTextAttr(uint8_t attr) {
  State().attr = attr;
}

void TextColor(uint8_t c) {
  CrtState& s = State();
  uint8_t blink = c >= 16 ? 0x80 : 0;
  s.attr = uint8_t((s.attr & 0x70) | (c & 0x0F) | blink);
}

void TextBackground(uint8_t b) {
  CrtState& s = State();
  s.attr = uint8_t((s.attr & 0x8F) | ((b & 7) << 4));
}

void ClrScr() {
  CrtState& s = State();
  video::ScrollUp(s.left, s.top, s.right, s.bottom, 0, s.attr);
  video::SetCursor(s.left, s.top);
}

void ClrEol() {
  CrtState& s = State();
  int column = video::CursorColumn();
  if (column <= s.right) video::Fill(column, video::CursorRow(), s.right - column + 1, ' ', s.attr);
}

// The hot path of all local output: a few reads of the data area, one cell written, the
// cursor stored back; nothing leaves the process.
void WriteChar(uint8_t c) {
  CrtState& s = State();
  uint8_t* mem = M().Memory();
  constexpr uint32_t kCursor = (uint32_t(bda::kSeg) << 4) + bda::kCursorPos;
  int rows = video::Rows();
  int column = std::min<int>(mem[kCursor], video::kColumns - 1);
  int row = std::min<int>(mem[kCursor + 1], rows - 1);
  switch (c) {
    case '\r':
      column = s.left;
      break;
    case '\n':
      ++row;
      break;
    case '\b':
      if (column > s.left) --column;
      break;
    case 0x07:
      Beep();
      return;
    default: {
      uint8_t* cell = mem + video::CellAddress(column, row);
      cell[0] = c;
      cell[1] = s.attr;
      if (++column > s.right) {
        column = s.left;
        ++row;
      }
    }
  }
  if (row > s.bottom) {
    video::ScrollUp(s.left, s.top, s.right, s.bottom, 1, s.attr);
    row = s.bottom;
  }
  mem[kCursor] = uint8_t(column);
  mem[kCursor + 1] = uint8_t(row);
}

void WriteText(std::string_view text) {
  for (char c : text) WriteChar(uint8_t(c));
}

bool KeyPressed() {
  if (State().hasPendingScan) return true;
  Regs r;
  r.ax = 0x1100;
  Intr(0x16, r);
  return !r.zero();
}

uint8_t ReadKey() {
  CrtState& s = State();
  if (s.hasPendingScan) {
    s.hasPendingScan = false;
    return s.pendingScan;
  }
  Regs r;
  r.ax = 0x1000;
  Intr(0x16, r);
  uint8_t ch = r.al(), scan = r.ah();
  if (ch == 0xE0 && scan != 0) ch = 0;  // a grey key of the enhanced keyboard
  if (ch == 0) {
    s.pendingScan = scan;
    s.hasPendingScan = true;
  }
  return ch;
}

void Sound(unsigned hz) {
  SpeakerOn(hz);
}
void NoSound() {
  SpeakerOff();
}
void Delay(unsigned ms) {
  WaitMs(ms);
}

}  // namespace pc::crt
