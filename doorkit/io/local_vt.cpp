// The local window as a libvterm screen: damage callbacks copy cells into video memory.
#include "doorkit/io/local_vt.h"

#include <vterm.h>

#include <string_view>
#include <utility>

#include "doorkit/io/local_ansi.h"
#include "platform/host/cp437.h"
#include "platform/pc/crt.h"
#include "platform/pc/machine.h"
#include "platform/pc/video.h"

namespace crt = pc::crt;

namespace {

// The PC's 16 colours as RGB, in the PC's order.
constexpr uint8_t kPalette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};
// ANSI colour number to PC colour.
constexpr uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The levels of the 6 x 6 x 6 colour cube of the 256-colour table.
constexpr uint8_t kCubeLevel[6] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};

constexpr uint8_t kEsc = 0x1B;

struct Terminal {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  int left = 0, top = 0, columns = 0, rows = 0;  // the window, 0-based screen cells
  // The last bytes fed, to see ESC "[2J" complete.
  char recent[4] = {};
} term;

// A colour of the table of 256: the 16 ANSI colours, the cube, the greys.
uint8_t PcColourOfIndex(uint8_t index) {
  if (index < 8) return kPcColour[index];
  if (index < 16) return kPcColour[index - 8] | 8;
  if (index < 232) {
    int i = index - 16;
    return NearestPcColour(kCubeLevel[i / 36], kCubeLevel[i / 6 % 6], kCubeLevel[i % 6]);
  }
  uint8_t grey = uint8_t(8 + 10 * (index - 232));
  return NearestPcColour(grey, grey, grey);
}

// A cell's colour as a PC colour; `basic` says whether it is one of the eight that bold
// (foreground) or blink (background) brightens.
uint8_t PcColourOf(const VTermColor& colour, uint8_t byDefault, bool& basic) {
  basic = false;
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    basic = true;
    return byDefault;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    basic = colour.indexed.idx < 8;
    return PcColourOfIndex(colour.indexed.idx);
  }
  return NearestPcColour(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
}

uint8_t AttributeOf(const VTermScreenCell& cell) {
  bool basicFg, basicBg;
  uint8_t fg = PcColourOf(cell.fg, 7, basicFg);
  uint8_t bg = PcColourOf(cell.bg, 0, basicBg);
  if (cell.attrs.bold && basicFg) fg |= 8;
  if (cell.attrs.blink) bg |= 8;
  if (cell.attrs.reverse) std::swap(fg, bg);
  return uint8_t(bg << 4 | fg);
}

uint8_t GlyphOf(const VTermScreenCell& cell) {
  uint32_t code = cell.chars[0];
  if (code == 0) return ' ';
  int cp437 = host::Cp437Of(char32_t(code));
  return cp437 < 0 ? '?' : uint8_t(cp437);
}

int Damage(VTermRect rect, void*) {
  uint8_t* memory = pc::M().Memory();
  for (int row = rect.start_row; row < rect.end_row; ++row) {
    for (int column = rect.start_col; column < rect.end_col; ++column) {
      VTermScreenCell cell;
      if (!vterm_screen_get_cell(term.screen, VTermPos{row, column}, &cell)) continue;
      uint32_t at = pc::video::CellAddress(term.left + column, term.top + row);
      memory[at] = GlyphOf(cell);
      memory[at + 1] = AttributeOf(cell);
    }
  }
  return 1;
}

int Bell(void*) {
  LocalBeep();
  return 1;
}

const VTermScreenCallbacks kCallbacks = {
    .damage = Damage,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = nullptr,
    .bell = Bell,
    .resize = nullptr,
    .sb_pushline = nullptr,
    .sb_popline = nullptr,
};

// The terminal takes the window's place and size, keeping what it shows.
void FitToWindow() {
  int left = crt::WindMin() & 0xFF, top = crt::WindMin() >> 8;
  int columns = (crt::WindMax() & 0xFF) - left + 1, rows = (crt::WindMax() >> 8) - top + 1;
  term.left = left;
  term.top = top;
  if (columns == term.columns && rows == term.rows) return;
  term.columns = columns;
  term.rows = rows;
  vterm_set_size(term.vt, rows, columns);
}

void Input(std::string_view bytes) {
  vterm_input_write(term.vt, bytes.data(), bytes.size());
}

// What the caller's terminal reads for one CP437 character, as UTF-8.
void Feed(uint8_t c) {
  if (c < 0x80) {
    char ascii = char(c);
    Input(std::string_view(&ascii, 1));
  } else if (c == 0xFF) {
    Input("\u00A0");
  } else {
    Input(host::Utf8Of(c));
  }
}

// Whether the last four characters were ESC "[2J".
bool ClearedScreen(uint8_t c) {
  char* r = term.recent;
  r[0] = r[1];
  r[1] = r[2];
  r[2] = r[3];
  r[3] = char(c);
  return r[0] == kEsc && r[1] == '[' && r[2] == '2' && r[3] == 'J';
}

}  // namespace

uint8_t NearestPcColour(uint8_t r, uint8_t g, uint8_t b) {
  uint8_t best = 0;
  int bestDistance = 1 << 30;
  for (uint8_t i = 0; i < 16; ++i) {
    int dr = r - kPalette[i][0], dg = g - kPalette[i][1], db = b - kPalette[i][2];
    int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

void StartLocalVt() {
  StopLocalVt();
  FitToWindow();
  term.vt = vterm_new(term.rows, term.columns);
  vterm_set_utf8(term.vt, 1);
  term.screen = vterm_obtain_screen(term.vt);
  // Reset before the callbacks are in place: the window keeps what it shows.
  vterm_screen_reset(term.screen, 1);
  vterm_screen_set_callbacks(term.screen, &kCallbacks, nullptr);
  pc::Regs blinkOff;
  blinkOff.ax = 0x1003;
  blinkOff.bx = 0x0000;
  pc::Intr(0x10, blinkOff);
}

void StopLocalVt() {
  if (term.vt) vterm_free(term.vt);
  term = Terminal{};
}

bool LocalVtOn() {
  return term.vt != nullptr;
}

void LocalVt(uint8_t c) {
  FitToWindow();
  Feed(c);
  if (ClearedScreen(c)) Input("\x1B[H");
  VTermPos cursor;
  vterm_state_get_cursorpos(vterm_obtain_state(term.vt), &cursor);
  crt::GotoXY(cursor.col + 1, cursor.row + 1);
}
