// Drawing the PC's text screen on a terminal: CP437 glyphs as UTF-8, the attribute as SGR
// colours (16 foreground, 8 background, blink), the hardware cursor as the terminal's.
// The painter keeps what it last sent and sends only the cells that changed, moving the
// cursor and changing colours only when it has to.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace host {

// What the screen shows at one moment.
struct ScreenImage {
  static constexpr int kColumns = 80, kMaxRows = 50;
  int rows = 25;
  std::array<uint16_t, kColumns * kMaxRows> cells{};  // character low byte, attribute high
  int cursorColumn = 0, cursorRow = 0;
  bool cursorVisible = true;
  bool cursorBlock = false;  // else an underline
  bool blink = true;         // attribute bit 7 blinks; else it brightens the background
  bool mono = false;         // mode 7: attributes mean underline, bright and reverse

  uint16_t Cell(int column, int row) const { return cells[size_t(row * kColumns + column)]; }
};

// The screen of the current machine (page 0 of video memory, cursor and mode from the BIOS
// data area).
ScreenImage CaptureScreen();

// The SGR sequence for an attribute, starting from the terminal's defaults.
std::string SgrFor(uint8_t attr, bool blink, bool mono);

class TerminalPainter {
 public:
  // The terminal's size. Columns beyond it are not drawn; a screen with more rows is shown
  // through a view that follows the cursor. A change repaints everything.
  void SetTerminalSize(int rows, int columns);
  // Whether the terminal takes DECSCUSR for the cursor's shape (the Linux console does not).
  void SetCursorShapes(bool on) { cursorShapes_ = on; }
  // Appends to `out` what turns the terminal's picture into `next`.
  void Paint(const ScreenImage& next, std::string& out);
  // What leaves the terminal fit for the shell after us: colours and cursor back to the
  // terminal's defaults, the cursor at the start of the line below the last one in use (the
  // picture stays standing).
  std::string Farewell() const;

 private:
  void MoveTo(int column, int row, std::string& out);
  void PaintCursor(const ScreenImage& next, std::string& out);
  int ViewTopFor(const ScreenImage& next) const;

  ScreenImage shown_;
  bool valid_ = false;
  int termRows_ = 25, termColumns_ = 80;
  int viewTop_ = 0;                 // the screen row shown on the terminal's first line
  int atColumn_ = -1, atRow_ = -1;  // where the terminal's cursor is; -1: not known
  int attrSent_ = -1;               // the attribute whose colours are in force; -1: none
  int cursorVisibleSent_ = -1, cursorBlockSent_ = -1;
  bool cursorShapes_ = true;
};

}  // namespace host
