#include "doorkit/io/key_input.h"

#include <algorithm>

#include "comm/comport.h"
#include "doorkit/control/door_control.h"
#include "doorkit/io/door_state.h"
#include "platform/pc/bda.h"
#include "platform/pc/crt.h"
#include "platform/pc/machine.h"

namespace {

constexpr uint8_t kEsc = 0x1B;
// How often DoorGetKey looks for the rest of a caller's ESC sequence before taking the ESC
// alone. The polls are spread over a window of time: a slow line, a terminal that writes byte
// by byte or a network that splits the packet puts the bytes of one key milliseconds apart.
constexpr int kEscapePolls = 1999;
constexpr int64_t kEscapeWindowUs = 50'000;
constexpr int64_t kBitsPerCharacter = 10;  // start, eight data bits, stop
constexpr int64_t kEscapeWindowCharacters = 3;
// Host input wakes the idle point at once, so the polls of one millisecond share one wait.
constexpr int64_t kEscapeIdleUs = 1000;

bool InRange(uint8_t s, uint8_t lo, uint8_t hi) {
  return s >= lo && s <= hi;
}

// The cursor key of a caller's ESC "[" letter, or 0.
uint8_t CursorKeyOf(uint8_t c) {
  switch (c) {
    case 'A':
    case 'a':
      return kKeyUp;
    case 'B':
    case 'b':
      return kKeyDown;
    case 'C':
    case 'c':
      return kKeyRight;
    case 'D':
    case 'd':
      return kKeyLeft;
    case 'H':
    case 'h':
      return kKeyHome;
    case 'K':
    case 'k':
      return kKeyEnd;
    default:
      return 0;
  }
}

// The window for the rest of an ESC sequence: at least three character times at the port's
// speed.
int64_t EscapeWindowUs() {
  const int32_t baud = doorPort ? doorPort->Baud : 0;
  if (baud <= 0) return kEscapeWindowUs;
  return std::max(kEscapeWindowUs,
                  kEscapeWindowCharacters * kBitsPerCharacter * 1'000'000 / int64_t(baud));
}

// Whether a key comes within the ESC window. Poll i comes once its share of the window has
// passed, waiting at the idle point for it, so the polls span the window whatever the
// machine's speed and cost next to no processor time.
bool KeyWithinEscapeWindow() {
  const int64_t window = EscapeWindowUs();
  const int64_t start = pc::M().Time().LocalUs();
  for (int i = 0; i < kEscapePolls; ++i) {
    const int64_t share = window * i / (kEscapePolls - 1);
    pc::IdleUntil(start + (share + kEscapeIdleUs - 1) / kEscapeIdleUs * kEscapeIdleUs);
    if (KeyWaiting()) return true;
  }
  return false;
}

}  // namespace

uint8_t MapExtendedKey(uint8_t s) {
  if (s == 0x0F || InRange(s, 0x10, 0x19) || InRange(s, 0x1E, 0x26) || InRange(s, 0x2C, 0x32) ||
      InRange(s, 0x3B, 0x44) || InRange(s, 0x47, 0x49) || s == 0x4B || s == 0x4D ||
      InRange(s, 0x4F, 0x7F))
    return uint8_t(s + 0x80);
  if (InRange(s, 0x80, 0x8C)) return uint8_t(s + 6);
  return s;
}

uint8_t LocalReadKey() {
  uint8_t c = uint8_t(pc::crt::ReadKey());
  if (c != 0) return c;
  return MapExtendedKey(uint8_t(pc::crt::ReadKey()));
}

bool KeyWaiting() {
  if (pc::crt::KeyPressed()) return true;
  return !doorState.localMode && PortOps.RxWaiting(doorPort);
}

void DropLocalTypeAhead() {
  pc::InterruptGuard noInterrupts;
  pc::bda::SetWord(pc::bda::kKbdHead, pc::bda::Word(pc::bda::kKbdTail));
}

uint8_t DoorGetKey() {
  uint8_t c = WaitKey();
  if (doorState.lastKeyRemote && c == kEsc) {
    if (KeyWithinEscapeWindow()) {
      c = WaitKey();
      if (c == '[') {
        c = WaitKey();
        if (uint8_t key = CursorKeyOf(c)) return key;
      }
    }
  }
  DropLocalTypeAhead();
  return c;
}
