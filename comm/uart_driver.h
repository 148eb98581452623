// The UART driver: COM1-COM8 on an 8250, 16450 or 16550 programmed directly, with
// interrupt-driven rings and flow control inside the interrupt handler.
#pragma once

#include <cstdint>

#include "comm/port_ops.h"

void InstallUartDriver();

// Resource tables by port number (0 = COM1), used by every open of that port number.
extern uint16_t UartBaseTable[8];
extern uint8_t UartIrqTable[8];
extern uint8_t UartVectorTable[8];
// How port numbers 2 and 3 get their entries at open: 0 PS/2, 1 ISA, 2 PS/2 on a PS/2
// machine else ISA (default), 3 the tables as they are.
extern uint8_t Com34Mode;
// Puts the tables, Com34Mode and the interrupt entries back to their start-up state.
void UartDriverStartUp();

// UART types: 0 "No UART", 1 "8250B", 2 "8250A/16450", 3 "16550", 4 "16550A".
constexpr uint8_t kNoUart = 0, kUart8250B = 1, kUart16450 = 2, kUart16550 = 3, kUart16550A = 4;
const char* UartTypeName(uint8_t type);
uint8_t ClassifyUart(uint16_t base, bool testPresence);
bool UartPresent(uint16_t base);
void SetUartFifo(uint16_t base, bool enable, uint8_t triggerLevel);
bool UartFifoOn(uint16_t base);
void SaveUartRegs(uint16_t base, UartState& state);
void RestoreUartRegs(uint16_t base, UartState& state);
bool IsPs2Machine();
// PortOps slot 28 of the UART driver; door start-up also calls it directly.
void SetUartResources(uint8_t portNumber, uint16_t base, uint8_t irq, uint8_t vector);
