// The character devices DOS opens by name: CON, NUL, PRN (taken as NUL), AUX and COM1-COM4,
// the lines of the virtual PC's serial ports. A name is a device wherever it is written
// ("C:\TMP\COM1", "com1.txt" too), as under DOS.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos/files.h"

namespace dos {

struct Device {
  HandleKind kind = HandleKind::kNull;
  int port = 0;  // COMn; AUX is COM1
};
bool DeviceNamed(std::string_view name, Device& device);

// The door's own reads and writes of a serial device: straight to the wired line of COMn,
// waiting at the idle point while it takes nothing. A port with no line, or a call that is
// over, takes and gives nothing.
uint16_t ComWrite(int port, const uint8_t* bytes, uint16_t count);
// Waits for the first byte, then takes what is there, up to count: what the port's UART has
// already taken off the line first.
uint16_t ComRead(int port, uint8_t* bytes, uint16_t count);

}  // namespace dos
