// The local ANSI emulator: interprets the ANSI sequences of everything the door sends, one
// character at a time, on the local text window, so the sysop sees what the caller sees.
//
// A sequence may be split over any number of calls; the parser's state carries over. Nothing
// here fails: a malformed sequence is shown as text and the parser returns to text.
#pragma once

#include <cstdint>

#include "platform/pstring.h"

struct LocalAnsiState {
  static constexpr int kPendingRoom = 10;
  static constexpr int kMaxParams = 5;

  // 0 text, 1 after ESC, 2 after ESC "[", 3 after a parameter separator, 4 inside a parameter;
  // 5 while the local window follows the output as a VT-class terminal (local_vt.h).
  uint8_t state = 0;
  // The characters of the sequence under way after its ESC; those beyond the tenth are lost.
  uint8_t pendingLength = 0;
  char pending[kPendingRoom] = {};
  // The digits of parameters 1-5 (digits beyond the fifth are dropped) and their count.
  PString<5> params[kMaxParams];
  uint8_t paramCount = 1;
  // Computed when a command executes; an empty parameter is defaulted and counts as 1.
  uint16_t values[kMaxParams] = {};
  bool defaulted[kMaxParams] = {};
  // SGR modes in force; they outlast the sequence that set them.
  bool reverse = false, bold = false, blink = false;
  // The position stored by ESC "[s".
  uint8_t savedColumn = 1, savedRow = 1;
  // The width the erase commands clear to; a span ending there is cleared to the end of line.
  uint16_t screenWidth = 80;
};

extern LocalAnsiState localAnsi;

// Interprets one output character on the local window.
void LocalAnsi(uint8_t c);
// Puts the whole emulator back to its initial state (the kit's start-up), the kit's own
// emulator in charge.
void ResetLocalAnsi();
// From now on the local window follows the output as a VT-class terminal shows it.
void FollowAsVtTerminal();

// The beep of a BEL on the local screen: a higher tone, then a lower one.
void LocalBeep();
