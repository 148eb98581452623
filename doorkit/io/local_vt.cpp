// The local window as a libvterm screen: damage callbacks copy cells into video memory, and
// what the terminal moves moves there too.
#include "doorkit/io/local_vt.h"

#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
// The longest parameter string held back; a longer one goes to the terminal as it is.
constexpr size_t kHeldLimit = 1024;

// The attribute of the cell copied last, for the cells after it in the same pen: runs of one
// pen are the rule, and an erased row is all one pen.
struct PenShown {
  VTermScreenCellAttrs attrs;
  VTermColor fg, bg;
  uint8_t attribute;
};

struct Terminal {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;
  uint16_t windMin = 0, windMax = 0;             // the window as the kit keeps it
  int left = 0, top = 0, columns = 0, rows = 0;  // the window, 0-based screen cells
  // The pen of the cell copied last and what it shows as, once a cell has been copied.
  PenShown pen{};
  bool penKnown = false;
  // The start of a sequence the terminal is to read otherwise, held until it is known.
  std::string held;
  // The position ESC "[s" saved, 0-based in the window.
  VTermPos saved{0, 0};
  // Whether printed text lands where and as the mirror draws it: the terminal has read every
  // sequence given to it to its end, and no mode it was given moves or recolours text.
  bool plain = true;
  // The attribute text printed now shows in, -1 when the terminal's pen may have changed.
  int textAttribute = -1;
  // Text the mirror drew into video memory that the terminal has not read yet (as UTF-8),
  // and the cell the next character of it goes to.
  std::string drawn;
  VTermPos drawAt{0, 0};
  // While the terminal reads the drawn text: what it changes is on the screen already.
  bool catchingUp = false;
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
  int cp437 = host::Cp437OfGlyph(char32_t(code));
  return cp437 < 0 ? '?' : uint8_t(cp437);
}

bool SamePen(const VTermScreenCell& cell, const PenShown& pen) {
  return std::memcmp(&cell.attrs, &pen.attrs, sizeof pen.attrs) == 0 &&
         std::memcmp(&cell.fg, &pen.fg, sizeof pen.fg) == 0 &&
         std::memcmp(&cell.bg, &pen.bg, sizeof pen.bg) == 0;
}

// The attribute a cell shows, worked out again only when its pen is not the last one's.
uint8_t AttributeShown(const VTermScreenCell& cell) {
  if (!term.penKnown || !SamePen(cell, term.pen)) {
    term.pen = PenShown{cell.attrs, cell.fg, cell.bg, AttributeOf(cell)};
    term.penKnown = true;
  }
  return term.pen.attribute;
}

// Where a cell of the terminal lies in video memory.
uint8_t* VideoCell(int row, int column) {
  return pc::M().Memory() + pc::video::CellAddress(term.left + column, term.top + row);
}

int Damage(VTermRect rect, void*) {
  if (term.catchingUp) return 1;
  // Zeroed once: the terminal fills in the fields, and the bits between them compare equal.
  VTermScreenCell cell{};
  for (int row = rect.start_row; row < rect.end_row; ++row) {
    uint8_t* at = VideoCell(row, rect.start_col);
    for (int column = rect.start_col; column < rect.end_col; ++column, at += 2) {
      if (!vterm_screen_get_cell(term.screen, VTermPos{row, column}, &cell)) continue;
      at[0] = GlyphOf(cell);
      at[1] = AttributeShown(cell);
    }
  }
  return 1;
}

// Cells the terminal moved (a scroll, lines or characters put in or taken out) move in video
// memory too, row by row in the order that leaves each source row whole until it is copied.
int MoveRect(VTermRect dest, VTermRect src, void*) {
  constexpr int kRowBytes = pc::video::kColumns * 2;
  const int rows = dest.end_row - dest.start_row;
  const size_t bytes = size_t(dest.end_col - dest.start_col) * 2;
  const bool up = dest.start_row <= src.start_row;
  uint8_t* to = VideoCell(dest.start_row, dest.start_col);
  const uint8_t* from = VideoCell(src.start_row, src.start_col);
  for (int i = 0; i < rows; ++i) {
    int offset = (up ? i : rows - 1 - i) * kRowBytes;
    std::memmove(to + offset, from + offset, bytes);
  }
  return 1;
}

int Bell(void*) {
  LocalBeep();
  return 1;
}

const VTermScreenCallbacks kCallbacks = {
    .damage = Damage,
    .moverect = MoveRect,
    .movecursor = nullptr,
    .settermprop = nullptr,
    .bell = Bell,
    .resize = nullptr,
    .sb_pushline = nullptr,
    .sb_popline = nullptr,
};

// The window's place and size.
void ReadWindow(Terminal& t) {
  t.windMin = crt::WindMin();
  t.windMax = crt::WindMax();
  t.left = t.windMin & 0xFF;
  t.top = t.windMin >> 8;
  t.columns = (t.windMax & 0xFF) - t.left + 1;
  t.rows = (t.windMax >> 8) - t.top + 1;
}

// A terminal the window's size, blank, telling nothing of what it draws (yet).
void MakeTerminal() {
  ReadWindow(term);
  term.vt = vterm_new(term.rows, term.columns);
  vterm_set_utf8(term.vt, 1);
  term.screen = vterm_obtain_screen(term.vt);
  term.state = vterm_obtain_state(term.vt);
  vterm_screen_reset(term.screen, 1);
  term.plain = true;
  term.textAttribute = -1;
}

void AppendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

// SGR for a colour as the terminal holds it, after `base` (38 or 48); nothing for the default.
void AppendColour(std::string& sgr, const VTermColor& colour, int base) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return;
  sgr += ';';
  AppendNumber(sgr, base);
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    sgr += ";5;";
    AppendNumber(sgr, colour.indexed.idx);
    return;
  }
  sgr += ";2";
  for (uint8_t part : {colour.rgb.red, colour.rgb.green, colour.rgb.blue}) {
    sgr += ';';
    AppendNumber(sgr, part);
  }
}

// The terminal's pen as a cell printed now holds it, as far as its attribute goes.
VTermScreenCell PenCell() {
  VTermScreenCell cell{};
  VTermValue value;
  if (vterm_state_get_penattr(term.state, VTERM_ATTR_BOLD, &value)) cell.attrs.bold = value.boolean;
  if (vterm_state_get_penattr(term.state, VTERM_ATTR_BLINK, &value)) {
    cell.attrs.blink = value.boolean;
  }
  if (vterm_state_get_penattr(term.state, VTERM_ATTR_REVERSE, &value)) {
    cell.attrs.reverse = value.boolean;
  }
  if (vterm_state_get_penattr(term.state, VTERM_ATTR_FOREGROUND, &value)) cell.fg = value.color;
  if (vterm_state_get_penattr(term.state, VTERM_ATTR_BACKGROUND, &value)) cell.bg = value.color;
  return cell;
}

// The SGR that gives a terminal the pen of this one.
std::string PenSgr() {
  const VTermScreenCell pen = PenCell();
  std::string sgr = "\x1B[0";
  if (pen.attrs.bold) sgr += ";1";
  if (pen.attrs.blink) sgr += ";5";
  if (pen.attrs.reverse) sgr += ";7";
  AppendColour(sgr, pen.fg, 38);
  AppendColour(sgr, pen.bg, 48);
  return sgr + 'm';
}

// The table-of-256 index that shows a PC colour.
int IndexOfPcColour(int pc) {
  for (int i = 0; i < 8; ++i) {
    if (kPcColour[i] == (pc & 7)) return i + (pc & 8);
  }
  return 7;
}

// What draws the window's cells as they are, row by row, on a terminal of its size.
std::string WindowPicture(const Terminal& t) {
  const uint8_t* memory = pc::M().Memory();
  std::string picture;
  for (int row = 0; row < t.rows; ++row) {
    picture += "\x1B[";
    AppendNumber(picture, row + 1);
    picture += "H";
    int attrSent = -1;
    for (int column = 0; column < t.columns; ++column) {
      uint32_t at = pc::video::CellAddress(t.left + column, t.top + row);
      uint8_t glyph = memory[at], attr = memory[at + 1];
      if (attr != attrSent) {
        picture += "\x1B[0;38;5;";
        AppendNumber(picture, IndexOfPcColour(attr & 0x0F));
        picture += ";48;5;";
        AppendNumber(picture, IndexOfPcColour(attr >> 4));
        picture += 'm';
        attrSent = attr;
      }
      picture += glyph == 0xFF ? std::string_view("\u00A0") : host::Utf8Of(glyph);
    }
  }
  return picture;
}

// Anything but drawn text may change the pen.
void Input(std::string_view bytes) {
  term.textAttribute = -1;
  vterm_input_write(term.vt, bytes.data(), bytes.size());
}

// The terminal reads the text the mirror drew.
void CatchUp() {
  if (term.drawn.empty()) return;
  term.catchingUp = true;
  vterm_input_write(term.vt, term.drawn.data(), term.drawn.size());
  term.catchingUp = false;
  term.drawn.clear();
}

// A window that moved or changed its size (the status bar came or went): a new terminal
// takes its place, holding what the window shows, the cursor where the kit has it and the
// old terminal's pen.
void FollowTheWindow() {
  if (crt::WindMin() == term.windMin && crt::WindMax() == term.windMax) return;
  CatchUp();
  std::string pen = PenSgr();
  vterm_free(term.vt);
  MakeTerminal();
  std::string setup = WindowPicture(term) + "\x1B[";
  AppendNumber(setup, crt::WhereY());
  setup += ';';
  AppendNumber(setup, crt::WhereX());
  setup += 'H';
  Input(setup + pen);
  vterm_screen_set_callbacks(term.screen, &kCallbacks, nullptr);
}

VTermPos Cursor() {
  VTermPos at;
  vterm_state_get_cursorpos(term.state, &at);
  return at;
}

// The controls a BBS terminal acts on (ESC is read before it comes here); every other byte
// below 20h, and 7Fh, shows its glyph.
bool ActsOn(uint8_t c) {
  return c == 0x07 || c == 0x08 || c == 0x09 || c == 0x0A || c == 0x0D;
}

// What the caller's terminal reads for one CP437 character, as UTF-8: ASCII and the
// controls it acts on as they are, a no-break space for FFh, the glyph for the rest.
std::string_view TerminalText(uint8_t c) {
  static constexpr std::array<char, 256> kBytes = [] {
    std::array<char, 256> bytes{};
    for (int i = 0; i < 256; ++i) bytes[i] = char(i);
    return bytes;
  }();
  if ((c >= 0x20 && c < 0x7F) || ActsOn(c)) return {&kBytes[c], 1};
  if (c == 0xFF) return "\u00A0";
  return host::Utf8Of(c);
}

// One CP437 character to the terminal. NUL is nothing.
void Feed(uint8_t c) {
  if (c != 0x00) Input(TerminalText(c));
}

// Whether c is a character the mirror draws itself: one the terminal prints in one column
// at its cursor, neither wrapping nor scrolling, with no sequence under way.
bool DrawsItself(uint8_t c) {
  if (!term.plain || !term.held.empty() || c == 0x00 || c == kEsc || ActsOn(c)) return false;
  if (term.drawn.empty()) term.drawAt = Cursor();
  return term.drawAt.col < term.columns - 1;
}

// Prints c as the terminal will once it reads it: its glyph in the pen's attribute at the
// cursor, which moves one column on.
void Draw(uint8_t c) {
  if (term.textAttribute < 0) term.textAttribute = AttributeOf(PenCell());
  uint8_t* at = VideoCell(term.drawAt.row, term.drawAt.col);
  at[0] = c;
  at[1] = uint8_t(term.textAttribute);
  ++term.drawAt.col;
  term.drawn += TerminalText(c);
  crt::GotoXY(term.drawAt.col + 1, term.drawAt.row + 1);
}

void MoveTo(VTermPos at) {
  std::string cup = "\x1B[";
  AppendNumber(cup, at.row + 1);
  cup += ';';
  AppendNumber(cup, at.col + 1);
  Input(cup + 'H');
}

bool IsParameterChar(uint8_t c) {
  return (c >= '0' && c <= '9') || c == ';';
}

// The numbers of a parameter string of digits and semicolons; an empty one is 0.
std::vector<int> Numbers(std::string_view params) {
  std::vector<int> numbers;
  for (size_t start = 0;;) {
    size_t end = std::min(params.find(';', start), params.size());
    int number = 0;
    for (char digit : params.substr(start, end - start))
      number = std::min(number * 10 + (digit - '0'), 99999);
    numbers.push_back(number);
    if (end == params.size()) break;
    start = end + 1;
  }
  return numbers;
}

// An SGR given as one SGR for each item (a code, or a colour with its own parameters), so
// that a run of any length is read whole.
void SelectGraphicRendition(std::string_view params) {
  const std::vector<int> codes = Numbers(params);
  std::string sgrs;
  for (size_t i = 0; i < codes.size();) {
    size_t n = 1;
    if ((codes[i] == 38 || codes[i] == 48) && i + 1 < codes.size()) {
      n = codes[i + 1] == 5 ? 3 : codes[i + 1] == 2 ? 5 : 2;
    }
    n = std::min(n, codes.size() - i);
    sgrs += "\x1B[";
    for (size_t k = i; k < i + n; ++k) {
      if (k > i) sgrs += ';';
      AppendNumber(sgrs, codes[k]);
    }
    sgrs += 'm';
    i += n;
  }
  Input(sgrs);
}

// The bytes between a control sequence's CSI and its final byte: parameters, intermediates.
bool IsSequenceByte(uint8_t c) {
  return c >= 0x20 && c <= 0x3F;
}

bool IsFinalByte(uint8_t c) {
  return c >= 0x40 && c <= 0x7E;
}

// Whether the modes a set or reset mode sequence names leave where and how text lands alone:
// cursor keys, autowrap (drawn text never reaches the last column), cursor blink and showing.
bool LeavesTextAlone(std::string_view params) {
  if (!params.starts_with('?') || !std::all_of(params.begin() + 1, params.end(), IsParameterChar))
    return false;
  for (int mode : Numbers(params.substr(1))) {
    if (mode != 1 && mode != 7 && mode != 12 && mode != 25) return false;
  }
  return true;
}

// One character of the output, read as the BBS terminals read it: SGR with any number of
// parameters, ESC "[s" and ESC "[u" saving and restoring the cursor position, ESC "[2J"
// clearing the screen and putting the cursor home. The rest is the terminal's to read.
void Read(uint8_t c) {
  std::string& held = term.held;
  if (held.empty()) {
    if (c == kEsc) {
      held += char(c);
    } else {
      Feed(c);
    }
    return;
  }
  if (held.size() == 1) {
    held.clear();
    if (c == '[') {
      held = "\x1B[";
      return;
    }
    // An escape sequence of another kind: what follows is the terminal's to place.
    term.plain = false;
    Input("\x1B");
    Read(c);
    return;
  }
  if (IsSequenceByte(c) && held.size() < kHeldLimit) {
    held += char(c);
    return;
  }
  std::string_view params = std::string_view(held).substr(2);
  const bool numeric = std::all_of(params.begin(), params.end(), IsParameterChar);
  if (c == 'm' && numeric) {
    SelectGraphicRendition(params);
  } else if (c == 's' && params.empty()) {
    term.saved = Cursor();
  } else if (c == 'u' && params.empty()) {
    MoveTo(term.saved);
  } else if (c == 'J' && params == "2") {
    Input("\x1B[2J");
    MoveTo(VTermPos{0, 0});
  } else if (IsFinalByte(c)) {
    if ((c == 'h' || c == 'l') && !LeavesTextAlone(params)) term.plain = false;
    held += char(c);
    Input(held);
  } else {
    // Cut short: the terminal is left inside the sequence, reading what follows as it will.
    term.plain = false;
    Input(held);
    held.clear();
    Read(c);
    return;
  }
  held.clear();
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
  // Blank, and the window keeps what it shows until the output changes it.
  MakeTerminal();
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

void LocalVt(uint8_t c) {
  FollowTheWindow();
  if (DrawsItself(c)) {
    Draw(c);
    return;
  }
  CatchUp();
  Read(c);
  // A sequence held back has not reached the terminal: its cursor is where it was.
  if (!term.held.empty()) return;
  VTermPos cursor = Cursor();
  crt::GotoXY(cursor.col + 1, cursor.row + 1);
}
