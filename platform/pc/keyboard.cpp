#include "platform/pc/keyboard.h"

#include "platform/pc/bda.h"
#include "platform/pc/bios.h"

namespace pc {

namespace {

constexpr uint8_t kModifierBits = bda::kRightShift | bda::kLeftShift | bda::kCtrl | bda::kAlt;
constexpr uint8_t kLastCompatibleScan = 0x84;  // above: keys of the enhanced keyboard only
constexpr uint8_t kKeypadScan = 0xE0;          // keypad Enter and '/' of the enhanced keyboard
constexpr uint8_t kFillIn = 0xF0;              // character of an enhanced-only Alt key

uint16_t Next(uint16_t off) {
  off = uint16_t(off + 2);
  return off >= bda::Word(bda::kKbdBufEndPtr) ? bda::Word(bda::kKbdBufStart) : off;
}

void (*keyboardFeeder)() = nullptr;

bool Peek(uint16_t& key) {
  if (keyboardFeeder && bda::Word(bda::kKbdHead) == bda::Word(bda::kKbdTail)) keyboardFeeder();
  uint16_t head = bda::Word(bda::kKbdHead);
  if (head == bda::Word(bda::kKbdTail)) return false;
  key = bda::Word(head);
  return true;
}

void Drop() {
  bda::SetWord(bda::kKbdHead, Next(bda::Word(bda::kKbdHead)));
}

// The keystroke as the enhanced services (10h, 11h) give it.
uint16_t EnhancedForm(uint16_t key) {
  uint8_t ch = uint8_t(key), scan = uint8_t(key >> 8);
  if (ch == kFillIn && scan != 0) ch = 0;
  return uint16_t((scan << 8) | ch);
}

// The keystroke as the compatible services (00h, 01h) give it; false when they skip it.
bool CompatibleForm(uint16_t& key) {
  uint8_t ch = uint8_t(key), scan = uint8_t(key >> 8);
  if (scan == kKeypadScan) {
    scan = (ch == '\r' || ch == '\n') ? 0x1C : 0x35;
  } else if (scan > kLastCompatibleScan) {
    return false;
  } else if (ch == kFillIn) {
    if (scan != 0) return false;
  } else if (ch == 0xE0 && scan != 0) {
    ch = 0;
  }
  key = uint16_t((scan << 8) | ch);
  return true;
}

// The first keystroke the compatible services would give, skipping the others.
bool PeekCompatible(uint16_t& key) {
  while (Peek(key)) {
    if (CompatibleForm(key)) return true;
    Drop();
  }
  return false;
}

void Read(Regs& r, bool enhanced) {
  uint16_t key;
  for (;;) {
    bool found = enhanced ? Peek(key) : PeekCompatible(key);
    if (found) break;
    Idle();
  }
  Drop();
  r.ax = enhanced ? EnhancedForm(key) : key;
}

void Check(Regs& r, bool enhanced) {
  uint16_t key;
  bool found = enhanced ? Peek(key) : PeekCompatible(key);
  r.set_zero(!found);
  if (found) r.ax = enhanced ? EnhancedForm(key) : key;
}

// The second flag byte of function 12h: left Ctrl and Alt held (we do not tell left from
// right), then the lock keys held down from 0040:0018.
uint8_t ExtendedShiftFlags() {
  uint8_t flags = bda::ShiftFlags();
  uint8_t held = (flags & bda::kCtrl) ? 0x01 : 0;
  if (flags & bda::kAlt) held |= 0x02;
  return uint8_t(held | (bda::Byte(bda::kShiftFlags2) & 0x70));
}

// Int 16h: the keyboard services.
void KeyboardBios(Regs& r) {
  switch (r.ah()) {
    case 0x00:
      Read(r, false);
      break;
    case 0x10:
      Read(r, true);
      break;
    case 0x01:
      Check(r, false);
      break;
    case 0x11:
      Check(r, true);
      break;
    case 0x02:
      r.set_al(bda::ShiftFlags());
      break;
    case 0x12:
      r.set_al(bda::ShiftFlags());
      r.set_ah(ExtendedShiftFlags());
      break;
    case 0x05:
      r.set_al(StoreKeystroke(r.cl(), r.ch()) ? 0 : 1);
      break;
  }
}

}  // namespace

bool StoreKeystroke(uint8_t ch, uint8_t scan) {
  uint16_t tail = bda::Word(bda::kKbdTail);
  uint16_t next = Next(tail);
  if (next == bda::Word(bda::kKbdHead)) return false;
  bda::SetWord(tail, uint16_t((scan << 8) | ch));
  bda::SetWord(bda::kKbdTail, next);
  return true;
}

void SetKeyboardFeeder(void (*feeder)()) { keyboardFeeder = feeder; }

bool KeyboardBufferEmpty() {
  return bda::Word(bda::kKbdHead) == bda::Word(bda::kKbdTail);
}

void SetShiftFlags(uint8_t modifiers) {
  uint8_t flags = bda::ShiftFlags();
  bda::SetByte(bda::kShiftFlags, uint8_t((flags & ~kModifierBits) | (modifiers & kModifierBits)));
}

void InstallKeyboardBios(Machine& machine) {
  MachineScope scope(machine);
  bda::SetWord(bda::kKbdBufStart, bda::kKbdBuffer);
  bda::SetWord(bda::kKbdBufEndPtr, bda::kKbdBufferEnd);
  bda::SetWord(bda::kKbdHead, bda::kKbdBuffer);
  bda::SetWord(bda::kKbdTail, bda::kKbdBuffer);
  bda::SetByte(bda::kShiftFlags, 0);
  SetIntVec(0x16, KeyboardBios);
}

}  // namespace pc
