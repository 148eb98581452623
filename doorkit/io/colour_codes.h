// The kit's colour codes and the ANSI colour sequences they stand for.
//
// Door texts carry colour in two inline notations: pipe codes (a bar and two decimal digits,
// "|09") and @X codes ("@X", then background and foreground as hexadecimal digits, "@X1E").
// DoorPrint turns both into ANSI SGR sequences; colour values follow the PC text attribute:
// 0-7 normal, 8-15 bright, plus 128 for blinking.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/pstring.h"

// Entry n is the ANSI colour digit of PC colour n (0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 light grey).
inline constexpr char AnsiColourDigits[] = "04261537";

// The SGR sequence of a foreground colour (0-15, 128-143) without its final "m":
// 9 gives ESC "[0;1;34", 129 gives ESC "[5;34" (a blinking value resets nothing).
PString<255> AnsiForeground(uint8_t colour);
// The background part for colour 0-7 without its final "m": ESC "[4" d, or ";4" d when it
// continues a sequence already begun.
PString<255> AnsiBackground(uint8_t colour, bool continued);

// Replace every pipe code / @X code in the text by its sequence (nothing when ansi is off or
// the code has no entry). Anything that is not a complete code passes through unchanged; the
// result is cut at 255 characters.
void TranslatePipeCodes(PString<255>& text);
void TranslateAtCodes(PString<255>& text);

// One entry of the @X table: a two-character key (digits as written, capital letters) and
// either a fixed sequence or one of the host's colour strings.
struct AtCode {
  char key[2];
  uint8_t hostColour;  // 1-4: the entry is the host's colour string n; 0: `sequence`
  uint8_t length;
  char sequence[11];

  std::string_view Sequence() const { return {sequence, length}; }
};

// The 149 entries in table order: 00-8F, then 91-94, then 90.
std::span<const AtCode> AtCodeTable();
// The entry whose key is exactly first, second; null when there is none.
const AtCode* FindAtCode(char first, char second);
