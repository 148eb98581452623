// The keyboard side of the BIOS: the type-ahead buffer at 0040:001E-003D (16 words of
// character and scan code, head at 001A, tail at 001C, bounds at 0080/0082), the shift flags
// at 0040:0017 and the int 16h services that read them.
#pragma once

#include <cstdint>

namespace pc {

// Puts a keystroke at the buffer's tail, as the keyboard interrupt does; false when the
// buffer is full (the keystroke is lost, as on a PC).
bool StoreKeystroke(uint8_t ch, uint8_t scan);
bool KeyboardBufferEmpty();

// The Shift, Ctrl and Alt bits of 0040:0017 (kRightShift, kLeftShift, kCtrl, kAlt) as held
// for the keystroke just stored; the lock and Insert bits stay as they are.
void SetShiftFlags(uint8_t modifiers);

// The keyboard behind the buffer: called whenever int 16h looks for a keystroke and finds
// the buffer empty, so it can hand over the next one it holds. Keys go in one at a time,
// when the program asks, and the program's own flushes drop only what it was shown.
void SetKeyboardFeeder(void (*feeder)());

}  // namespace pc
