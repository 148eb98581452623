#include "platform/host/terminal_paint.h"

#include <algorithm>
#include <charconv>

#include "platform/host/cp437.h"
#include "platform/pc/machine.h"
#include "platform/pc/video.h"

namespace host {

namespace {

// PC colour number (blue, green, cyan, red, ...) to ANSI colour number.
constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(std::string& out, int n) {
  char digits[12];
  auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

// Whether a cell shows anything: a glyph other than a blank, or a coloured background.
bool InUse(uint16_t cell) {
  uint8_t ch = uint8_t(cell), attr = uint8_t(cell >> 8);
  return (ch != ' ' && ch != 0 && ch != 0xFF) || (attr & 0x70);
}

}  // namespace

ScreenImage CaptureScreen() {
  ScreenImage image;
  image.rows = pc::video::Rows();
  const uint8_t* mem = pc::M().Memory() + pc::video::CellAddress(0, 0);
  for (int i = 0; i < image.rows * ScreenImage::kColumns; ++i) {
    image.cells[size_t(i)] = uint16_t(mem[2 * i] | (mem[2 * i + 1] << 8));
  }
  image.cursorColumn = std::min(pc::video::CursorColumn(), ScreenImage::kColumns - 1);
  image.cursorRow = std::min(pc::video::CursorRow(), image.rows - 1);
  uint16_t shape = pc::video::CursorShape();
  image.cursorVisible = pc::video::CursorVisible(shape);
  image.cursorBlock = ((shape & 0x1F) - ((shape >> 8) & 0x1F)) >= 3;
  image.blink = pc::video::BlinkEnabled();
  image.mono = pc::video::IsMono();
  return image;
}

std::string SgrFor(uint8_t attr, bool blink, bool mono) {
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  bool blinking = blink && (attr & 0x80);
  bool brightBg = !blink && (attr & 0x80);
  bool underline = false;
  if (mono) {
    // The monochrome adapter knows: invisible, reverse, underline, normal; each may be bright.
    bool bright = fg & 0x08;
    bool invisible = (attr & 0x77) == 0, reverse = (attr & 0x77) == 0x70;
    underline = !invisible && !reverse && (attr & 0x07) == 0x01;
    fg = invisible || reverse ? 0 : bright ? 15 : 7;
    bg = reverse ? 7 : 0;
    brightBg = false;
  }
  std::string sgr = "\x1B[0;";
  AppendNumber(sgr, (fg >= 8 ? 90 : 30) + kAnsiOf[fg & 7]);
  sgr += ';';
  AppendNumber(sgr, (brightBg ? 100 : 40) + kAnsiOf[bg]);
  if (blinking) sgr += ";5";
  if (underline) sgr += ";4";
  sgr += 'm';
  return sgr;
}

void TerminalPainter::SetTerminalSize(int rows, int columns) {
  if (rows == termRows_ && columns == termColumns_) return;
  termRows_ = rows;
  termColumns_ = columns;
  valid_ = false;
}

void TerminalPainter::MoveTo(int column, int row, std::string& out) {
  if (column == atColumn_ && row == atRow_) return;
  if (row == atRow_ && column == 0) {
    out += '\r';
  } else {
    out += "\x1B[";  // CUP - cursor position
    AppendNumber(out, row + 1);
    out += ';';
    AppendNumber(out, column + 1);
    out += 'H';
  }
  atColumn_ = column;
  atRow_ = row;
}

// A screen taller than the terminal is shown through a view of the terminal's height that
// follows the cursor, moving only when the cursor leaves it.
int TerminalPainter::ViewTopFor(const ScreenImage& next) const {
  if (next.rows <= termRows_) return 0;
  int top = std::clamp(viewTop_, 0, next.rows - termRows_);
  if (next.cursorRow < top) top = next.cursorRow;
  if (next.cursorRow >= top + termRows_) top = next.cursorRow - termRows_ + 1;
  return top;
}

void TerminalPainter::Paint(const ScreenImage& next, std::string& out) {
  int viewTop = ViewTopFor(next);
  bool all = !valid_ || next.rows != shown_.rows || next.blink != shown_.blink ||
             next.mono != shown_.mono || viewTop != viewTop_;
  viewTop_ = viewTop;
  if (all) {
    out += "\x1B[0m\x1B[H\x1B[2J";  // SGR 0, home, ED - erase display
    atColumn_ = atRow_ = 0;
    attrSent_ = -1;
  }
  int rows = std::min(next.rows, termRows_);
  int columns = std::min(ScreenImage::kColumns, termColumns_);
  for (int line = 0; line < rows; ++line) {
    int row = viewTop_ + line;
    for (int column = 0; column < columns; ++column) {
      uint16_t cell = next.Cell(column, row);
      if (!all && cell == shown_.Cell(column, row)) continue;
      MoveTo(column, line, out);
      uint8_t attr = uint8_t(cell >> 8);
      if (attr != attrSent_) {
        out += SgrFor(attr, next.blink, next.mono);
        attrSent_ = attr;
      }
      out += Utf8Of(uint8_t(cell));
      // After the last column the terminal waits to wrap; its position is not to be trusted.
      atColumn_ = column + 1 < termColumns_ ? column + 1 : -1;
    }
  }
  PaintCursor(next, out);
  shown_ = next;
  valid_ = true;
}

void TerminalPainter::PaintCursor(const ScreenImage& next, std::string& out) {
  int line = next.cursorRow - viewTop_;
  bool visible = next.cursorVisible && line < termRows_ && next.cursorColumn < termColumns_;
  if (visible) MoveTo(next.cursorColumn, line, out);
  if (int(visible) != cursorVisibleSent_) {
    out += visible ? "\x1B[?25h" : "\x1B[?25l";  // DECTCEM - show / hide the cursor
    cursorVisibleSent_ = visible;
  }
  if (cursorShapes_ && visible && int(next.cursorBlock) != cursorBlockSent_) {
    out += next.cursorBlock ? "\x1B[1 q" : "\x1B[3 q";  // DECSCUSR - blinking block / underline
    cursorBlockSent_ = next.cursorBlock;
  }
}

std::string TerminalPainter::Farewell() const {
  // The shell goes on below the last line that shows something, or at the cursor when that
  // is lower (a program that ended with a new line leaves its cursor on a blank line).
  int lines = std::min(shown_.rows - viewTop_, termRows_);
  int next = valid_ ? shown_.cursorRow - viewTop_ : 0;
  for (int line = lines - 1; valid_ && line >= next; --line) {
    bool used = false;
    for (int column = 0; column < ScreenImage::kColumns && !used; ++column) {
      used = InUse(shown_.Cell(column, viewTop_ + line));
    }
    if (used) next = line + 1;
  }
  std::string out = cursorShapes_ ? "\x1B[0m\x1B[0 q\x1B[?25h" : "\x1B[0m\x1B[?25h";
  out += "\x1B[";
  AppendNumber(out, std::min(next, termRows_ - 1) + 1);
  out += ";1H";
  if (next >= termRows_) out += "\r\n";  // the picture fills the terminal: make room
  return out;
}

}  // namespace host
