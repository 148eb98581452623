// The local window following the caller's stream as a VT-class terminal (libvterm) reads it:
// CP437 glyphs, those of the control codes too (of the bytes below 20h only BEL, BS, TAB, LF,
// CR and ESC act, NUL is nothing), delayed wrap at the right edge, CSI s/u as save and
// restore, SGR with any number of parameters, OSC and other strings swallowed, ESC "[2J"
// clearing the screen and putting the cursor home as the BBS terminals do. Colours of 256
// and of 24 bits are shown as the nearest of the 16 PC colours, blink as a bright background
// (iCE colours).
//
// The terminal is as large as the text window and lies on it; what it changes is written
// into video memory and the kit's cursor follows its cursor. The status bar rows outside the
// window and whatever the kit draws there are left alone.
#pragma once

#include <cstdint>

// From now on the local window follows the output through a fresh terminal; bright
// backgrounds replace blinking on the screen.
void StartLocalVt();
// Back to no terminal (the kit's own emulator takes over).
void StopLocalVt();

// Feeds one output character to the terminal.
void LocalVt(uint8_t c);

// The PC colour (0-15) nearest to an RGB colour on the PC's palette.
uint8_t NearestPcColour(uint8_t r, uint8_t g, uint8_t b);
