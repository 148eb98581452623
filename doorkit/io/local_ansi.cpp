// The local ANSI emulator: a small state machine over the output characters that draws on
// the local window through the console.
#include "doorkit/io/local_ansi.h"

#include <algorithm>

#include "doorkit/io/local_vt.h"
#include "platform/pc/crt.h"
#include "platform/pc/speaker.h"

namespace crt = pc::crt;

LocalAnsiState localAnsi;

namespace {

constexpr uint8_t kBel = 0x07, kLf = 0x0A, kFf = 0x0C, kEsc = 0x1B;

enum : uint8_t {
  kText = 0,
  kAfterEsc = 1,
  kAfterBracket = 2,
  kAfterSeparator = 3,
  kInParam = 4,
  kFollowingVt = 5
};

// ANSI colour number to PC colour.
constexpr uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// One character as text: FF clears the window, BEL beeps, LF brings in a line with a black
// background; everything else is the console's to draw or move by.
void WriteTextChar(uint8_t c) {
  switch (c) {
    case kLf: {
      uint8_t attr = crt::TextAttr();
      crt::SetTextAttr(attr & 0x8F);
      crt::WriteChar(c);
      crt::SetTextAttr(attr);
      break;
    }
    case kFf:
      crt::ClrScr();
      break;
    case kBel:
      LocalBeep();
      break;
    default:
      crt::WriteChar(c);
  }
}

// The parser back to text, ready for the next sequence. The SGR modes and the saved cursor
// stay.
void EndSequence() {
  LocalAnsiState& s = localAnsi;
  s.state = kText;
  s.pendingLength = 0;
  for (PString<5>& p : s.params) p.clear();
  s.paramCount = 1;
  std::fill(std::begin(s.values), std::end(s.values), 0);
  std::fill(std::begin(s.defaulted), std::end(s.defaulted), false);
}

// Shows what was collected after the ESC as text, then goes back to text.
void AbandonSequence() {
  for (int i = 0; i < localAnsi.pendingLength; ++i) WriteTextChar(uint8_t(localAnsi.pending[i]));
  EndSequence();
}

// Each parameter's decimal value; an empty one (or one too large for a word) counts as 1.
void ComputeValues() {
  LocalAnsiState& s = localAnsi;
  for (int i = 0; i < LocalAnsiState::kMaxParams; ++i) {
    uint32_t value = 0;
    for (char digit : s.params[i].view()) value = value * 10 + uint32_t(digit - '0');
    s.defaulted[i] = s.params[i].empty() || value > 0xFFFF;
    s.values[i] = s.defaulted[i] ? 1 : uint16_t(value);
  }
}

// The text window's height in rows.
int WindowRows() {
  return (crt::WindMax() >> 8) - (crt::WindMin() >> 8) + 1;
}

// Clears columns a to b of window row y: to the end of the line when b is the screen width,
// otherwise with spaces in the current attribute.
void ClearRowPart(int y, int a, int b) {
  crt::GotoXY(a, y);
  if (b == localAnsi.screenWidth) {
    crt::ClrEol();
  } else {
    for (int x = a; x <= b; ++x) crt::WriteChar(' ');
  }
}

// Clears from (x1, y1) to (x2, y2) in reading order; the cursor stays.
void ClearSpan(int x1, int y1, int x2, int y2) {
  int x = crt::WhereX(), y = crt::WhereY();
  int width = localAnsi.screenWidth;
  if (y1 == y2) {
    ClearRowPart(y1, x1, x2);
  } else {
    ClearRowPart(y1, x1, width);
    for (int row = y1 + 1; row < y2; ++row) ClearRowPart(row, 1, width);
    ClearRowPart(y2, 1, x2);
  }
  crt::GotoXY(x, y);
}

// ED - erase in display. "From the cursor on" ends at the window's last row, so a screen of
// 43 or 50 rows is cleared to its bottom too.
void EraseInDisplay(int n) {
  int x = crt::WhereX(), y = crt::WhereY();
  if (n == 0) ClearSpan(x, y, localAnsi.screenWidth, WindowRows());
  if (n == 1) ClearSpan(1, 1, x, y);
  if (n == 2) crt::ClrScr();
}

// EL - erase in line.
void EraseInLine(int n) {
  int x = crt::WhereX(), y = crt::WhereY();
  if (n == 0) crt::ClrEol();
  if (n == 1) ClearSpan(1, y, x, y);
  if (n == 2) ClearSpan(1, y, localAnsi.screenWidth, y);
}

uint8_t SwapHalves(uint8_t attr) {
  return uint8_t((attr << 4) | (attr >> 4));
}

// SGR - one parameter of select graphic rendition. The attribute is worked on unreversed,
// then reversed again and given the bright and blink bits of the modes in force.
void SelectGraphicRendition(uint16_t v) {
  LocalAnsiState& s = localAnsi;
  uint8_t attr = crt::TextAttr();
  if (s.reverse) attr = SwapHalves(attr);
  uint8_t fg = attr & 0x0F, bg = attr & 0xF0;
  if (v == 0) {
    attr = 0x07;
    s.reverse = s.bold = s.blink = false;
  } else if (v == 1 || v == 4) {
    s.bold = true;
  } else if (v == 5 || v == 6) {
    s.blink = true;
  } else if (v == 7) {
    s.reverse = true;
  } else if (v == 8) {
    attr = 0x00;
  } else if (v == 27) {
    s.reverse = false;
  } else if (v >= 30 && v <= 37) {
    attr = bg | kPcColour[v - 30];
  } else if (v >= 40 && v <= 47) {
    attr = uint8_t(fg | (kPcColour[v - 40] << 4));
  }
  if (s.reverse) attr = SwapHalves(attr);
  if (s.bold) attr |= 0x08;
  if (s.blink) attr |= 0x80;
  crt::SetTextAttr(attr);
}

// Pre: k ends a sequence begun with ESC "[".
void ExecuteCommand(uint8_t k) {
  LocalAnsiState& s = localAnsi;
  ComputeValues();
  if (s.defaulted[0] && (k == 'J' || k == 'K')) s.values[0] = 2;
  if (s.values[0] == 0 && k >= 'A' && k <= 'D') s.values[0] = 1;
  int n = s.values[0], m = s.values[1];
  int x = crt::WhereX(), y = crt::WhereY();
  switch (k) {
    case 'H':  // CUP - cursor position
    case 'f':  // HVP - horizontal and vertical position
      crt::GotoXY(std::max(m, 1), std::max(n, 1));
      break;
    case 'A':  // CUU - cursor up
      crt::GotoXY(x, std::max(y - n, 1));
      break;
    case 'B':  // CUD - cursor down; past the bottom the cursor stays
      crt::GotoXY(x, y + n);
      break;
    case 'C':  // CUF - cursor forward; past the right edge the cursor stays
      crt::GotoXY(x + n, y);
      break;
    case 'D':  // CUB - cursor back
      crt::GotoXY(std::max(x - n, 1), y);
      break;
    case 'J':
      EraseInDisplay(n);
      break;
    case 'K':
      EraseInLine(n);
      break;
    case 'm':
      for (int i = 0; i < s.paramCount; ++i) SelectGraphicRendition(s.values[i]);
      break;
    case 's':  // save cursor position
      s.savedColumn = uint8_t(x);
      s.savedRow = uint8_t(y);
      break;
    case 'u':  // restore cursor position
      crt::GotoXY(s.savedColumn, s.savedRow);
      break;
    case 'h':  // set and reset mode: screen modes are not applied
    case 'l':
      break;
    default:
      AbandonSequence();
      return;
  }
  EndSequence();
}

// A character inside a sequence begun with ESC "[".
void ControlSequenceChar(uint8_t c) {
  LocalAnsiState& s = localAnsi;
  if (c >= '0' && c <= '9') {
    s.params[s.paramCount - 1] += char(c);
    s.state = kInParam;
  } else if (c == '=' || c == '?') {
    // private-mode markers: ignored
  } else if (c == ';') {
    if (s.state == kAfterSeparator || ++s.paramCount > LocalAnsiState::kMaxParams) {
      AbandonSequence();
    } else {
      s.state = kAfterSeparator;
    }
  } else {
    ExecuteCommand(c);
  }
}

// Any character but plain text: ESC and the codes handled in text, and every character of a
// sequence.
[[gnu::noinline]] void ControlChar(uint8_t c) {
  LocalAnsiState& s = localAnsi;
  if (s.state == kFollowingVt) {
    LocalVt(c);
    return;
  }
  if (s.state == kText) {
    if (c == kEsc) {
      s.state = kAfterEsc;
      s.pendingLength = 0;
    } else {
      WriteTextChar(c);
    }
    return;
  }
  if (s.pendingLength < LocalAnsiState::kPendingRoom) s.pending[s.pendingLength++] = char(c);
  if (s.state == kAfterEsc) {
    if (c == '[') {
      s.state = kAfterBracket;
    } else {
      AbandonSequence();
    }
    return;
  }
  ControlSequenceChar(c);
}

}  // namespace

void LocalAnsi(uint8_t c) {
  // Plain text costs one state test and one write; everything else is out of line.
  if (localAnsi.state == kText && c != kEsc && c != kLf && c != kFf && c != kBel) {
    crt::WriteChar(c);
  } else {
    ControlChar(c);
  }
}

void ResetLocalAnsi() {
  localAnsi = LocalAnsiState{};
  StopLocalVt();
}

void FollowAsVtTerminal() {
  ResetLocalAnsi();
  StartLocalVt();
  localAnsi.state = kFollowingVt;
}

void LocalBeep() {
  pc::PlayTune({{400, 150}, {300, 100}});
}
