// Code page 437, the PC's character set, and Unicode. Every one of the 256 codes has a glyph
// on the PC screen (the control codes included), so the screen maps all of them.
#pragma once

#include <cstdint>
#include <string_view>

namespace host {

// The glyph as UTF-8, ready to send to a terminal. Code 00h and FFh (blank glyphs) give a
// space, so what is sent is always one printable column.
std::string_view Utf8Of(uint8_t cp437);

// The CP437 code for a code point typed at the terminal: ASCII as it is, other characters
// when code page 437 has them (80h-FFh); -1 when it has none.
int Cp437Of(char32_t codePoint);

// The code whose glyph the screen shows for a code point, the glyphs of the control codes
// (01h-1Fh, 7Fh) included; -1 when no code has that glyph.
int Cp437OfGlyph(char32_t codePoint);

}  // namespace host
