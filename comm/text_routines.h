// Two small texts of the serial layer: an upper-case copy and a four-digit hex word.
#pragma once

#include <cstdint>

#include "platform/pstring.h"

PString<255> UpperText(const PString<255>& text);
PString<4> HexWord(uint16_t value);
