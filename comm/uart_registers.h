// Register offsets and bits of the 8250/16450/16550 and the 8259 ports, and the pieces the
// UART driver's files share among themselves.
#pragma once

#include <cstdint>

#include "comm/com_port.h"

namespace com_uart {

// Offsets from the base address.
constexpr uint16_t kData = 0;  // RBR read / THR write; divisor low with DLAB
constexpr uint16_t kIer = 1;   // interrupt enable; divisor high with DLAB
constexpr uint16_t kIir = 2;   // interrupt identification read / FIFO control write
constexpr uint16_t kLcr = 3;
constexpr uint16_t kMcr = 4;
constexpr uint16_t kLsr = 5;
constexpr uint16_t kMsr = 6;
constexpr uint16_t kScr = 7;

constexpr uint8_t kLcrDlab = 0x80, kLcrBreak = 0x40;
constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut2 = 0x08;
constexpr uint8_t kLsrDataReady = 0x01, kLsrOverrun = 0x02, kLsrParity = 0x04;
constexpr uint8_t kLsrFraming = 0x08, kLsrErrors = 0x1E, kLsrThre = 0x20, kLsrTemt = 0x40;
constexpr uint8_t kIirNonePending = 0x01, kIirCauseMask = 0x06, kIirFifoBits = 0xC0;
constexpr uint8_t kIirLineStatus = 0x06, kIirReceived = 0x04, kIirTxEmpty = 0x02;
constexpr uint8_t kIirModemStatus = 0x00;
constexpr uint8_t kIerNoTx = 0x0D;       // received data, line status, modem status
constexpr uint8_t kIerWithTx = 0x0F;     // and transmit holding register empty
constexpr uint8_t kMsrDeltaBits = 0x0B;  // DCTS, DDSR, DDCD: kept until read

constexpr uint16_t kPic1Command = 0x20, kPic1Mask = 0x21, kPic2Command = 0xA0, kPic2Mask = 0xA1;
constexpr uint8_t kEndOfInterrupt = 0x20, kCascadeBit = 0x04;

constexpr int32_t kClockHz = 115200;  // divisor = kClockHz div speed

// The interrupt entries 1-8 and whether each serves an open port.
extern bool IrqEntryInUse[8];
// The far address of interrupt entry 1-8.
uint32_t IrqEntryAddress(int entry);

// Starts sending the next queued character unless flow control holds the transmitter.
void TransmitNext(ComPort* port);
// Sends one character ahead of the ring once the holding register is free.
void ImmediateSend(ComPort* port, uint8_t c);
// Polls the line status until `bit` is set or the transmitter has had far longer than any
// character takes; line errors seen on the way are kept in LsrShadow. False on giving up.
bool WaitLineStatus(ComPort* port, uint8_t bit);

}  // namespace com_uart
