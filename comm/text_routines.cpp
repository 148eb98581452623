/*
 * Builds both texts by value with plain ASCII arithmetic and no locale.
 */
#include "comm/text_routines.h"

PString<255> UpperText(const PString<255>& text) {
  PString<255> upper = text;
  for (size_t i = 0; i < upper.size(); ++i)
    if (upper[i] >= 'a' && upper[i] <= 'z') upper[i] = char(upper[i] - 'a' + 'A');
  return upper;
}

PString<4> HexWord(uint16_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char text[4];
  // Fills from the low digit backwards, so leading zeros stay: 0x0A3F gives 0A3F.
  for (int i = 3; i >= 0; --i, value >>= 4) text[i] = kDigits[value & 0xF];
  return PString<4>(std::string_view(text, 4));
}
