#include "platform/host/key_decoder.h"

#include <array>

#include "platform/host/cp437.h"
#include "platform/pc/bda.h"

namespace host {

namespace {

namespace bda = pc::bda;

enum class Parse { kRejected, kAccepted, kIgnored };

// The held input, read with get/unget; remembers when a read found no more bytes.
class ByteBuffer {
 public:
  explicit ByteBuffer(std::string_view bytes) : bytes_(bytes) {}
  int Get() {
    if (pos_ < bytes_.size()) return uint8_t(bytes_[pos_++]);
    starved_ = true;
    return -1;
  }
  void Unget() {
    if (pos_ > 0) --pos_;
  }
  size_t Pos() const { return pos_; }
  bool Starved() const { return starved_; }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
  bool starved_ = false;
};

// Modifier bits as xterm counts them: "CSI 1;m X" carries m = 1 + these.
constexpr uint8_t kModShift = 1, kModAlt = 2, kModCtrl = 4, kModMeta = 8;

constexpr int kEsc = 0x1B;
constexpr size_t kMaxSequence = 32;  // longer CSI sequences are not keys

enum class Key : uint8_t {
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPgUp,
  kPgDn,
  kIns,
  kDel,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kTab,
  kBackspace,
  kEnter,
  kEscape,
};

// A key as the terminal told it: a named key or a character, with modifiers.
struct Stroke {
  bool named = false;
  Key key = Key::kEscape;
  uint8_t ch = 0;  // CP437
  uint8_t mods = 0;
};

Stroke Named(Key key, uint8_t mods = 0) {
  return {true, key, 0, mods};
}
Stroke Char(uint8_t ch, uint8_t mods = 0) {
  return {false, Key::kEscape, ch, mods};
}

// What the BIOS delivers for a named key, alone and with Shift, Ctrl or Alt held (Alt wins
// over Ctrl, Ctrl over Shift, as in the BIOS's own tests).
struct Code {
  uint8_t ch, scan;
};
struct KeyForms {
  Code plain, shift, ctrl, alt;
};

constexpr KeyForms FKey(uint8_t plain, uint8_t shift, uint8_t ctrl, uint8_t alt) {
  return {{0, plain}, {0, shift}, {0, ctrl}, {0, alt}};
}

constexpr KeyForms kForms[] = {
    FKey(0x48, 0x48, 0x8D, 0x98),                              // Up
    FKey(0x50, 0x50, 0x91, 0xA0),                              // Down
    FKey(0x4B, 0x4B, 0x73, 0x9B),                              // Left
    FKey(0x4D, 0x4D, 0x74, 0x9D),                              // Right
    FKey(0x47, 0x47, 0x77, 0x97),                              // Home
    FKey(0x4F, 0x4F, 0x75, 0x9F),                              // End
    FKey(0x49, 0x49, 0x84, 0x99),                              // PgUp
    FKey(0x51, 0x51, 0x76, 0xA1),                              // PgDn
    FKey(0x52, 0x52, 0x92, 0xA2),                              // Ins
    FKey(0x53, 0x53, 0x93, 0xA3),                              // Del
    FKey(0x3B, 0x54, 0x5E, 0x68),                              // F1
    FKey(0x3C, 0x55, 0x5F, 0x69),                              // F2
    FKey(0x3D, 0x56, 0x60, 0x6A),                              // F3
    FKey(0x3E, 0x57, 0x61, 0x6B),                              // F4
    FKey(0x3F, 0x58, 0x62, 0x6C),                              // F5
    FKey(0x40, 0x59, 0x63, 0x6D),                              // F6
    FKey(0x41, 0x5A, 0x64, 0x6E),                              // F7
    FKey(0x42, 0x5B, 0x65, 0x6F),                              // F8
    FKey(0x43, 0x5C, 0x66, 0x70),                              // F9
    FKey(0x44, 0x5D, 0x67, 0x71),                              // F10
    FKey(0x85, 0x87, 0x89, 0x8B),                              // F11
    FKey(0x86, 0x88, 0x8A, 0x8C),                              // F12
    {{0x09, 0x0F}, {0x00, 0x0F}, {0x00, 0x94}, {0x00, 0xA5}},  // Tab
    {{0x08, 0x0E}, {0x08, 0x0E}, {0x7F, 0x0E}, {0x00, 0x0E}},  // Backspace
    {{0x0D, 0x1C}, {0x0D, 0x1C}, {0x0A, 0x1C}, {0x00, 0x1C}},  // Enter
    {{0x1B, 0x01}, {0x1B, 0x01}, {0x1B, 0x01}, {0x00, 0x01}},  // Escape
};

// The US keyboard: the scan code of each printable ASCII character and whether it needs
// Shift.
struct CharKey {
  uint8_t scan = 0;
  bool shifted = false;
};

constexpr std::array<CharKey, 128> MakeCharKeys() {
  std::array<CharKey, 128> keys{};
  struct Row {
    const char* plain;
    const char* shifted;
    uint8_t firstScan;
  };
  constexpr Row rows[] = {{"1234567890-=", "!@#$%^&*()_+", 0x02},
                          {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
                          {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
                          {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B}};
  for (const Row& row : rows) {
    for (uint8_t i = 0; row.plain[i]; ++i) {
      keys[uint8_t(row.plain[i])] = {uint8_t(row.firstScan + i), false};
      keys[uint8_t(row.shifted[i])] = {uint8_t(row.firstScan + i), true};
    }
  }
  keys[' '] = {0x39, false};
  return keys;
}

constexpr std::array<CharKey, 128> kCharKeys = MakeCharKeys();

uint8_t FlagsOf(uint8_t mods) {
  uint8_t flags = 0;
  if (mods & kModShift) flags |= bda::kLeftShift;
  if (mods & kModCtrl) flags |= bda::kCtrl;
  if (mods & (kModAlt | kModMeta)) flags |= bda::kAlt;
  return flags;
}

BiosKey ResolveNamed(Key key, uint8_t mods) {
  const KeyForms& forms = kForms[size_t(key)];
  Code code = (mods & (kModAlt | kModMeta)) ? forms.alt
              : (mods & kModCtrl)           ? forms.ctrl
              : (mods & kModShift)          ? forms.shift
                                            : forms.plain;
  return {code.ch, code.scan, FlagsOf(mods)};
}

bool IsLetter(uint8_t c) {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

// Ctrl with a character key: letters give their control code, a few symbol keys theirs.
Code CtrlCode(uint8_t ch, uint8_t scan) {
  if (IsLetter(ch)) return {uint8_t(ch & 0x1F), scan};
  switch (scan) {
    case 0x03:
      return {0x00, 0x03};  // Ctrl-2 / Ctrl-@
    case 0x07:
      return {0x1E, 0x07};  // Ctrl-6 / Ctrl-^
    case 0x0C:
      return {0x1F, 0x0C};  // Ctrl-minus / Ctrl-_
    case 0x1A:
      return {0x1B, 0x1A};  // Ctrl-[
    case 0x1B:
      return {0x1D, 0x1B};  // Ctrl-]
    case 0x2B:
      return {0x1C, 0x2B};  // Ctrl-backslash
  }
  return {ch, scan};
}

BiosKey ResolveChar(uint8_t ch, uint8_t mods) {
  uint8_t flags = FlagsOf(mods);
  if (ch >= 0x80) return {ch, 0, flags};  // typed with Alt and the keypad on a PC
  if ((mods & kModShift) && ch >= 'a' && ch <= 'z') ch = uint8_t(ch - 0x20);
  CharKey key = kCharKeys[ch];
  if (key.shifted) flags |= bda::kLeftShift;
  if (mods & (kModAlt | kModMeta)) {
    if (ch == ' ') return {' ', key.scan, flags};
    // The top row's Alt codes lie apart: Alt-1 is 78h ... Alt-= 83h.
    uint8_t scan = (key.scan >= 0x02 && key.scan <= 0x0D) ? uint8_t(key.scan + 0x76) : key.scan;
    return {0, scan, flags};
  }
  if (mods & kModCtrl) {
    Code code = CtrlCode(ch, key.scan);
    return {code.ch, code.scan, flags};
  }
  return {ch, key.scan, flags};
}

BiosKey Resolve(const Stroke& s) {
  return s.named ? ResolveNamed(s.key, s.mods) : ResolveChar(s.ch, s.mods);
}

// xterm's modifier parameter: 1 + the modifier bits; absent or 1 means none.
uint8_t ModsOf(int param) {
  return param >= 2 ? uint8_t((param - 1) & 0x0F) : 0;
}

// A control byte or ASCII character typed alone.
Stroke AsciiStroke(uint8_t c) {
  switch (c) {
    case 0x00:
      return Char('2', kModCtrl);
    case 0x08:
    case 0x7F:
      return Named(Key::kBackspace);
    case 0x09:
      return Named(Key::kTab);
    case 0x0D:
      return Named(Key::kEnter);
    case 0x1B:
      return Named(Key::kEscape);
    case 0x1C:
      return Char('\\', kModCtrl);
    case 0x1D:
      return Char(']', kModCtrl);
    case 0x1E:
      return Char('^', kModCtrl);
    case 0x1F:
      return Char('_', kModCtrl);
  }
  if (c < 0x20) return Char(uint8_t('a' + c - 1), kModCtrl);
  return Char(c);
}

// One character: ASCII, or UTF-8 mapped to CP437 (characters CP437 lacks are dropped).
Parse ParsePlain(ByteBuffer& b, Stroke& s) {
  int c = b.Get();
  if (c < 0) return Parse::kRejected;
  if (c < 0x80) {
    s = AsciiStroke(uint8_t(c));
    return Parse::kAccepted;
  }
  int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (length == 0 || c > 0xF4) return Parse::kIgnored;
  char32_t code = char32_t(c & (0x3F >> (length - 1)));
  for (int i = 1; i < length; ++i) {
    int next = b.Get();
    if (next < 0) return Parse::kRejected;
    if ((next & 0xC0) != 0x80) {
      b.Unget();
      return Parse::kIgnored;
    }
    code = (code << 6) | char32_t(next & 0x3F);
  }
  int cp437 = Cp437Of(code);
  if (cp437 < 0) return Parse::kIgnored;
  s = Char(uint8_t(cp437));
  return Parse::kAccepted;
}

// The numbered keys of "CSI n ~" (and rxvt's "CSI n $", "CSI n ^", "CSI n @").
bool TildeKey(int n, KeyDecoder::Flavour flavour, Stroke& s) {
  static constexpr Key kEditing[] = {Key::kHome, Key::kIns,  Key::kDel,  Key::kEnd,
                                     Key::kPgUp, Key::kPgDn, Key::kHome, Key::kEnd};
  if (n >= 1 && n <= 8) {
    s = Named(kEditing[n - 1]);
    return true;
  }
  // F1-F12 at 11-15, 17-21, 23-24; the codes between are skipped. (rxvt sends 23 and 24 for
  // Shift-F1 and Shift-F2 too; they are taken as F11 and F12.)
  static constexpr int kFunction[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  for (int i = 0; i < 12; ++i) {
    if (kFunction[i] == n) {
      s = Named(Key(int(Key::kF1) + i));
      return true;
    }
  }
  // F13-F20: shifted function keys, numbered by flavour.
  static constexpr int kShifted[] = {25, 26, 28, 29, 31, 32, 33, 34};
  int first = flavour == KeyDecoder::Flavour::kLinux ? int(Key::kF1) : int(Key::kF3);
  for (int i = 0; i < 8; ++i) {
    if (kShifted[i] == n) {
      s = Named(Key(first + i), kModShift);
      return true;
    }
  }
  return false;
}

// Keys named by the final letter of a CSI or SS3 sequence.
bool LetterKey(int final, Stroke& s) {
  switch (final) {
    case 'A':
      s = Named(Key::kUp);
      return true;
    case 'B':
      s = Named(Key::kDown);
      return true;
    case 'C':
      s = Named(Key::kRight);
      return true;
    case 'D':
      s = Named(Key::kLeft);
      return true;
    case 'H':
      s = Named(Key::kHome);
      return true;
    case 'F':
      s = Named(Key::kEnd);
      return true;
    case 'P':
      s = Named(Key::kF1);
      return true;
    case 'Q':
      s = Named(Key::kF2);
      return true;
    case 'R':
      s = Named(Key::kF3);
      return true;
    case 'S':
      s = Named(Key::kF4);
      return true;
  }
  return false;
}

// A character key with xterm modifiers ("CSI code;m u", "CSI 27;m;code ~").
bool CodeKey(int code, uint8_t mods, Stroke& s) {
  switch (code) {
    case 9:
      s = Named(Key::kTab, mods);
      return true;
    case 13:
      s = Named(Key::kEnter, mods);
      return true;
    case 27:
      s = Named(Key::kEscape, mods);
      return true;
    case 8:
    case 127:
      s = Named(Key::kBackspace, mods);
      return true;
  }
  if (code < 0x20 || code > 0x7E) return false;
  s = Char(uint8_t(code), mods);
  return true;
}

struct Csi {
  std::array<int, 4> params{-1, -1, -1, -1};
  int count = 0;
  bool privateMarker = false;
  int final = 0;
};

Parse DecodeCsi(const Csi& q, KeyDecoder::Flavour flavour, Stroke& s) {
  if (q.privateMarker) return Parse::kIgnored;  // reports, not keys
  int n = q.params[0];
  uint8_t mods = ModsOf(q.params[1]);
  bool known = false;
  switch (q.final) {
    case '~':
      if (n == 27) return CodeKey(q.params[2], mods, s) ? Parse::kAccepted : Parse::kIgnored;
      known = TildeKey(n, flavour, s);
      break;
    case '$':  // rxvt: Shift
      known = TildeKey(n, flavour, s);
      mods = kModShift;
      break;
    case '^':  // rxvt: Ctrl
      known = TildeKey(n, flavour, s);
      mods = kModCtrl;
      break;
    case '@':  // rxvt: Ctrl and Shift
      known = TildeKey(n, flavour, s);
      mods = kModCtrl | kModShift;
      break;
    case 'u':
      return CodeKey(n, mods, s) ? Parse::kAccepted : Parse::kIgnored;
    case 'Z':  // back tab
      s = Named(Key::kTab);
      mods |= kModShift;
      known = true;
      break;
    case 'a':
    case 'b':
    case 'c':
    case 'd':  // rxvt: Shift with a cursor key
      known = LetterKey(q.final - 'a' + 'A', s);
      mods = kModShift;
      break;
    default:
      known = LetterKey(q.final, s);
  }
  if (!known) return Parse::kIgnored;
  s.mods |= mods;
  return Parse::kAccepted;
}

// Pre: ESC "[" has just been read.
Parse ParseCsi(ByteBuffer& b, KeyDecoder::Flavour flavour, Stroke& s) {
  int c = b.Get();
  if (c < 0) return Parse::kRejected;
  if (c == '[') {  // the Linux console's F1-F5: ESC [ [ A .. E
    int f = b.Get();
    if (f < 0) return Parse::kRejected;
    if (f < 'A' || f > 'E') return Parse::kIgnored;
    s = Named(Key(int(Key::kF1) + f - 'A'));
    return Parse::kAccepted;
  }
  b.Unget();
  Csi q;
  for (size_t length = 0; length < kMaxSequence; ++length) {
    c = b.Get();
    if (c < 0) return Parse::kRejected;
    if (c >= '0' && c <= '9') {
      int& p = q.params[size_t(q.count)];
      p = std::min((p < 0 ? 0 : p) * 10 + (c - '0'), 99999);
    } else if (c == ';' || c == ':') {
      if (q.count < 3) ++q.count;
    } else if (c >= '<' && c <= '?') {
      q.privateMarker = true;
    } else if (c == '$' || (c >= 0x40 && c <= 0x7E)) {
      q.final = c;
      return DecodeCsi(q, flavour, s);
    } else if (c < 0x20 || c > 0x7E) {
      b.Unget();  // a broken sequence; what interrupted it is read anew
      return Parse::kIgnored;
    }
  }
  return Parse::kIgnored;
}

// Pre: ESC "O" has just been read.
Parse ParseSs3(ByteBuffer& b, Stroke& s) {
  int c = b.Get();
  uint8_t mods = 0;
  while (c >= '0' && c <= '9') {  // old xterms: ESC O 2 P for Shift-F1
    mods = ModsOf(c - '0');
    c = b.Get();
  }
  if (c < 0) return Parse::kRejected;
  if (LetterKey(c, s)) {
    s.mods |= mods;
    return Parse::kAccepted;
  }
  if (c >= 'a' && c <= 'd') {  // rxvt: Ctrl with a cursor key
    LetterKey(c - 'a' + 'A', s);
    s.mods |= kModCtrl;
    return Parse::kAccepted;
  }
  if (c == 'M') {  // keypad Enter
    s = Named(Key::kEnter, mods);
    return Parse::kAccepted;
  }
  if (c >= 'j' && c <= 'y') {  // the keypad in application mode: * + , - . / 0-9
    s = Char(uint8_t("*+,-./0123456789"[c - 'j']), mods);
    return Parse::kAccepted;
  }
  return Parse::kIgnored;
}

Parse ParseKey(ByteBuffer& b, KeyDecoder::Flavour flavour, Stroke& s) {
  int c = b.Get();
  if (c < 0) return Parse::kRejected;
  if (c != kEsc) {
    b.Unget();
    return ParsePlain(b, s);
  }
  int d = b.Get();
  if (d < 0) return Parse::kRejected;
  if (d == '[') return ParseCsi(b, flavour, s);
  if (d == 'O') return ParseSs3(b, s);
  if (d == kEsc) {  // Alt with a key that sends a sequence itself
    int e = b.Get();
    Parse p = e == '[' ? ParseCsi(b, flavour, s) : e == 'O' ? ParseSs3(b, s) : Parse::kRejected;
    if (p == Parse::kAccepted) s.mods |= kModAlt;
    return p;
  }
  b.Unget();
  Parse p = ParsePlain(b, s);
  if (p == Parse::kAccepted) s.mods |= kModAlt;
  return p;
}

// Bytes that are no complete sequence and will get no more: ESC alone is the Escape key,
// ESC and a character is Alt with it, anything else is read as plain characters.
Parse ParseAsTyped(ByteBuffer& b, Stroke& s) {
  int c = b.Get();
  if (c != kEsc) {
    b.Unget();
    return ParsePlain(b, s);
  }
  s = Named(Key::kEscape);
  int d = b.Get();
  if (d < 0) return Parse::kAccepted;
  b.Unget();
  if (d == kEsc) return Parse::kAccepted;
  Parse p = ParsePlain(b, s);
  if (p == Parse::kAccepted) s.mods |= kModAlt;
  return p;
}

}  // namespace

KeyDecoder::Flavour KeyDecoder::FlavourFor(std::string_view term) {
  return term == "linux" ? Flavour::kLinux : Flavour::kRxvt;
}

// What was decoded leaves the buffer once per feed, not once per key, so a burst of keys is
// decoded in time linear in its size.
void KeyDecoder::Feed(std::string_view bytes) {
  input_.erase(0, taken_);
  taken_ = 0;
  input_.append(bytes);
}

bool KeyDecoder::Next(BiosKey& key, bool noMoreComing) {
  while (Holding()) {
    std::string_view held = std::string_view(input_).substr(taken_);
    Stroke s;
    ByteBuffer b(held);
    Parse p = ParseKey(b, flavour_, s);
    if (p == Parse::kRejected) {
      if (b.Starved() && !noMoreComing) return false;
      b = ByteBuffer(held);
      p = ParseAsTyped(b, s);
    }
    taken_ += std::max<size_t>(b.Pos(), 1);
    if (p == Parse::kAccepted) {
      key = Resolve(s);
      return true;
    }
  }
  return false;
}

}  // namespace host
