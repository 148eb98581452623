#include "platform/dos/devices.h"

#include <string>

#include "platform/host/wire_lines.h"
#include "platform/pc/machine.h"
#include "platform/pc/uart16550.h"

namespace dos {

namespace {

// The name without directory and extension, in upper case.
std::string BaseOf(std::string_view name) {
  size_t slash = name.find_last_of("\\/:");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  name = name.substr(0, name.find('.'));
  std::string base(name);
  for (char& c : base) c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
  return base;
}

host::Line* LiveLine(int port) {
  host::Line* line = host::LineOf(port);
  return line && line->Carrier() ? line : nullptr;
}

// The port's UART takes the first characters off the line into its receiver whether or not a
// program serves it: those come first, read from the chip as the BIOS reads it.
bool TakeFromUart(int port, uint8_t& byte) {
  const pc::Uart16550* uart = host::UartOf(port);
  if (!uart || !(pc::In8(uint16_t(uart->base() + pc::uart::kLsr)) & pc::uart::kLsrDr)) return false;
  byte = pc::In8(uint16_t(uart->base() + pc::uart::kRbr));
  return true;
}

}  // namespace

bool DeviceNamed(std::string_view name, Device& device) {
  std::string base = BaseOf(name);
  if (base == "CON") {
    device = {HandleKind::kConsole, 0};
  } else if (base == "NUL" || base == "PRN") {
    device = {HandleKind::kNull, 0};
  } else if (base == "AUX") {
    device = {HandleKind::kComPort, 1};
  } else if (base.size() == 4 && base.starts_with("COM") && base[3] >= '1' && base[3] <= '4') {
    device = {HandleKind::kComPort, base[3] - '0'};
  } else {
    return false;
  }
  return true;
}

uint16_t ComWrite(int port, const uint8_t* bytes, uint16_t count) {
  uint16_t done = 0;
  while (done < count) {
    host::Line* line = LiveLine(port);
    if (!line) break;
    if (line->TxRoom() == 0) {
      pc::Idle();
      continue;
    }
    line->Send(bytes[done++]);
  }
  return done;
}

uint16_t ComRead(int port, uint8_t* bytes, uint16_t count) {
  uint16_t done = 0;
  while (done < count) {
    host::Line* line = LiveLine(port);
    uint8_t errors = 0;
    if (line && (TakeFromUart(port, bytes[done]) || line->Receive(bytes[done], errors))) {
      ++done;
    } else if (done > 0 || !line) {
      break;
    } else {
      pc::Idle();
    }
  }
  return done;
}

}  // namespace dos
