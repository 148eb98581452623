// CON, the console device behind the standard handles when they are the screen and keyboard:
// output through the video BIOS's teletype, input a line at a time from the BIOS keyboard
// with echo, as DOS reads CON.
#pragma once

#include <cstdint>

namespace dos {

void ConWrite(const uint8_t* bytes, uint16_t count);
// Up to count bytes of the line typed; a new line is read (and echoed) when none is left.
// Ctrl-Z at the start of a line is the end of input: 0 bytes.
uint16_t ConRead(uint8_t* bytes, uint16_t count);
// Forgets a partly consumed line (handles reset).
void ConReset();

}  // namespace dos
