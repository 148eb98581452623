// The driver table: the 29 operations of the installed driver, in their slot order, and the
// registry of open ports that the termination handler walks at program end.
#pragma once

#include <cstdint>

#include "comm/com_port.h"

struct PortOpsTable {
  // 0: OpenKeepLine, then SetLineParams; on failure the port is released and null.
  void (*OpenWithLine)(ComPort*& port, uint8_t portNumber, int32_t speed, uint8_t parity,
                       uint8_t dataBits, uint8_t stopBits, uint16_t inSize, uint16_t outSize,
                       uint16_t options);
  // 1: opens the port keeping the line settings found on it.
  void (*OpenKeepLine)(ComPort*& port, uint8_t portNumber, uint16_t inSize, uint16_t outSize);
  void (*ClosePort)(ComPort*& port);  // 2: a null port is ignored
  // 3: speed 0 keeps the current speed.
  void (*SetLineParams)(ComPort* port, int32_t speed, uint8_t parity, uint8_t dataBits,
                        uint8_t stopBits);
  void (*GetLineParams)(ComPort* port, int32_t& speed, uint8_t& parity, uint8_t& dataBits,
                        uint8_t& stopBits, bool fromHardware);      // 4
  void (*SetControlLines)(ComPort* port, bool dtr, bool rts);       // 5
  void (*GetControlLines)(ComPort* port, bool& dtr, bool& rts);     // 6
  void (*ReadChar)(ComPort* port, uint8_t& c);                      // 7
  void (*PeekAhead)(ComPort* port, uint8_t& c, uint16_t position);  // 8: 1 = next
  void (*WriteChar)(ComPort* port, uint8_t c);                      // 9
  void (*KickTransmitter)(ComPort* port);                           // 10
  bool (*RxWaiting)(ComPort* port);                                 // 11
  bool (*TxRoom)(ComPort* port);                                    // 12
  void (*SendBreakSignal)(ComPort* port);                           // 13
  void (*EnablePortIrq)(ComPort* port, bool installHandler);        // 14
  void (*DisablePortIrq)(ComPort* port, bool restoreVector);        // 15
  void (*SaveHwState)(ComPort* port, UartState& state);             // 16
  void (*RestoreHwState)(ComPort* port, UartState& state);          // 17
  void (*RaiseError)(ComPort* port, uint16_t code);                 // 18
  uint8_t (*PollLineStatus)(ComPort* port);                         // 19: 0x40 transmitter empty
  uint8_t (*PollModemStatus)(ComPort* port);                        // 20: 0x80 carrier detect
  // 21: options 0x01 DTR, 0x02 RTS (receive side), 0x04 DSR, 0x08 CTS (transmit side);
  // 0x10, 0x20, 0x40, 0x80 invert DTR, RTS, DSR, CTS.
  void (*SetHwFlow)(ComPort* port, bool enable, uint16_t fullMark, uint16_t resumeMark,
                    uint16_t options);
  uint8_t (*HwFlowState)(ComPort* port);  // 22: 0 off, 1 on, 2 tx held, 3 rx held, 4 both
  // 23: options 0x01 receive side, 0x02 transmit side.
  void (*SetSwFlow)(ComPort* port, bool enable, uint16_t fullMark, uint16_t resumeMark,
                    uint16_t options);
  uint8_t (*SwFlowState)(ComPort* port);  // 24: 0 off, 1 on, 2 tx held, 3 XOFF sent, 4 both
  void (*SetSwFlowChars)(ComPort* port, uint8_t xon, uint8_t xoff, bool release);  // 25
  void (*QueryBuffers)(ComPort* port, uint16_t& rxFree, uint16_t& txFree, uint16_t& rxUsed,
                       uint16_t& txUsed);                 // 26
  void (*FlushBuffers)(ComPort* port, bool rx, bool tx);  // 27
  // 28: changes what later opens of that port number use; 0 keeps an item.
  void (*SetUartResources)(uint8_t portNumber, uint16_t base, uint8_t irq, uint8_t vector);
};
static_assert(sizeof(PortOpsTable) == 29 * sizeof(void (*)()), "PortOps has 29 entries");

// The installed driver's operations. Every open port is served through it.
extern PortOpsTable PortOps;

// Open ports by slot number 1-36: UART ports in 1-8 (the slot number is also the interrupt
// entry's), FOSSIL ports in 9-36.
constexpr int kPortSlotCount = 36;
constexpr int kUartSlotCount = 8;
struct PortSlotTable {
  ComPort* entry[kPortSlotCount] = {};
  ComPort*& operator[](int number) { return entry[number - 1]; }
};
extern PortSlotTable PortSlots;

// Serial-layer start-up: clears the slots, chains the termination handler into the program's
// exit procedures and installs the null driver; then the FOSSIL driver and the UART driver
// install themselves over it, in that order.
void ComStartUp();

// Closes every port still open, each by its own driver's close operation (the termination
// handler's work; ComStartUp chains it).
void CloseForgottenPorts();
