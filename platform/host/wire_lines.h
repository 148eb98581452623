// Wiring the COM ports: a 16550A UART on each line that a DELKOR_COMn variable names.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/line.h"
#include "platform/host/wiring.h"
#include "platform/pc/machine.h"
#include "platform/pc/uart16550.h"

namespace host {

// Where each port's UART sits: the ISA addresses and IRQ lines of COM1-COM8.
struct ComResources {
  uint16_t base;
  int irq;
};
constexpr ComResources kComResources[8] = {
    {0x3F8, 4},  {0x2F8, 3},  {0x3E8, 4},  {0x2E8, 3},
    {0x4220, 3}, {0x4228, 3}, {0x5220, 3}, {0x5228, 3},
};

// For every wired DELKOR_COMn: opens its line (listen: waits for the caller), builds a 16550A
// on it programmed as the host left it (the tty's own settings, else 115200 8N1, DTR and RTS
// on), places it at the port's address on its IRQ line (ports on one line share it) and
// fills the BIOS data area's COM1-COM4 base words and serial-port count. Call once the BIOS
// is installed. When a line cannot be set up: nothing stays wired, one line in `error` naming
// the variable, and false. The lines are closed at power-off, output drained first.
bool WireLines(pc::Machine& machine, const Wiring& wiring, std::string& error);

// Makes a FOSSIL driver resident (DELKOR_FOSSIL=1) with FOSSIL port n on the UART of
// COM(n+1), for every wired port. Call after WireLines.
void InstallFossilOnLines();

// Takes every wired port off its machine and closes the lines.
void UnwireLines();

// The UART and the line of COMn (1-8); null when that port is not wired.
pc::Uart16550* UartOf(int n);
Line* LineOf(int n);

}  // namespace host
