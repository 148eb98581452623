// Small text builders the kit uses everywhere for numbers, fields and centred titles, and the
// kit's file-existence test.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pstring.h"

// The decimal text of n, with a "0" in front of a single digit.
PString<255> TwoDigits(int32_t n);
// The decimal text of value, right-aligned with spaces to at least width characters.
PString<255> IntToStr(int32_t value, uint8_t width = 0);
// The value of a decimal number (optional sign, then digits), 0 for anything else.
int32_t StrToIntDef(std::string_view text);
// Exactly width characters: the text's first width characters, then fill up to width.
PString<255> PadRight(std::string_view text, uint8_t width, char fill = ' ');
// Exactly width characters of fill with the text centred in them; a longer text keeps its
// middle part.
PString<255> Centre(std::string_view text, uint8_t width, char fill = ' ');

// True when DOS reports attributes for the name (its first 79 characters) and they mark
// neither a directory nor a volume label.
bool FileExists(std::string_view name);
