// A resident FOSSIL driver: the int 14h serial interface for BBS software, as a driver that
// was loaded before the program and owns the UARTs of its ports.
//
// FOSSIL port n is the UART at ports[n]. Function 04h takes the port over: the driver hooks
// the UART's IRQ, programs its interrupts and raises DTR; from then on it moves the
// characters between the chip and its own receive and transmit buffers, with RTS/CTS and
// XON/XOFF flow control as function 0Fh sets them. Functions (AH, port in DX): 00h line
// settings, 01h send with wait, 02h receive with wait, 03h status, 04h initialize (AX answers
// 1954h), 05h deinitialize, 06h DTR, 09h purge output, 0Ah purge input, 0Bh send without
// wait, 0Ch peek, 0Fh flow control, 1Bh driver information. A port the driver does not serve,
// or one not initialized yet, is handed on to the int 14h handler that was there before.
//
// Status (00h, 01h, 03h): AH 01h input waiting, 02h input lost, 20h room for output, 40h all
// output gone; AL the modem status bits 4-7 (80h carrier), with bit 3 always set.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/machine.h"

namespace pc {

// Where a FOSSIL port's UART sits; base 0: the driver has no such port.
struct FossilPortWiring {
  uint16_t base = 0;
  int irq = 0;
};

struct FossilSettings {
  uint16_t rxSize = 1024;  // bytes of each port's receive buffer
  uint16_t txSize = 1024;  // bytes of each port's transmit buffer
  // How long 02h waits for a character before it answers AX = FFFFh.
  uint16_t receiveWaitTicks = 36;
};

// Makes the driver resident on the current machine: int 14h points at it. A second install
// replaces the first (its ports let go first).
void InstallResidentFossil(const std::vector<FossilPortWiring>& ports,
                           const FossilSettings& settings = {});
// Lets every port go (as 05h does) and puts int 14h back as it was.
void RemoveResidentFossil();

// The int 14h entry.
void FossilInt14(Regs& regs);

// 1Bh information block (19 bytes; a shorter buffer gets the first CX of them).
namespace fossil_info {
constexpr uint16_t kSize = 0;           // word: size of the block
constexpr uint16_t kSpecVersion = 2;    // byte: 5
constexpr uint16_t kRevision = 3;       // byte: the driver's own revision
constexpr uint16_t kIdent = 4;          // far pointer to the driver's ASCIIZ name
constexpr uint16_t kRxSize = 8;         // word
constexpr uint16_t kRxFree = 10;        // word
constexpr uint16_t kTxSize = 12;        // word
constexpr uint16_t kTxFree = 14;        // word
constexpr uint16_t kScreenWidth = 16;   // byte
constexpr uint16_t kScreenHeight = 17;  // byte
constexpr uint16_t kSpeed = 18;         // byte: line settings coded as for 00h
constexpr uint16_t kBlockSize = 19;
}  // namespace fossil_info

}  // namespace pc
