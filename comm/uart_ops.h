// The UART driver's PortOps operations, shared among the driver's files.
#pragma once

#include <cstdint>

#include "comm/com_port.h"

namespace com_uart {

// Gives the port operations one shared declaration, so that opening, line control and interrupt
// set-up can call each other across source files. Reg turns a register offset into a port address,
// so the record's BaseAddr must be set before any operation touches the chip. The operations shown
// report through LastComError or the record's shadow fields.
inline uint16_t Reg(const ComPort* p, uint16_t offset) {
  return uint16_t(p->BaseAddr + offset);
}
// Takes the line and modem status as they are now and clears the pending conditions.
void RefreshStatus(ComPort* p);

// Opens the port first and sets the line second. If the line settings are refused the port is
// closed again and comes back null.
void UartOpenWithLine(ComPort*& port, uint8_t portNumber, int32_t speed, uint8_t parity,
                      uint8_t dataBits, uint8_t stopBits, uint16_t inSize, uint16_t outSize,
                      uint16_t options);
// Takes ring sizes from 10 to 65521. port is null after any refusal, with the reason in
// LastComError.
void UartOpenKeepLine(ComPort*& port, uint8_t portNumber, uint16_t inSize, uint16_t outSize);
// Accepts a null port, and sets port to null once the record is freed.
void UartClosePort(ComPort*& port);
void UartSetLineParams(ComPort* p, int32_t speed, uint8_t parity, uint8_t dataBits,
                       uint8_t stopBits);
// With fromHardware the chip is read and the record updated from it, otherwise the record's values
// are returned.
void UartGetLineParams(ComPort* p, int32_t& speed, uint8_t& parity, uint8_t& dataBits,
                       uint8_t& stopBits, bool fromHardware);
void UartSetControlLines(ComPort* p, bool dtr, bool rts);
void UartGetControlLines(ComPort* p, bool& dtr, bool& rts);
void UartReadChar(ComPort* p, uint8_t& c);
void UartPeekAhead(ComPort* p, uint8_t& c, uint16_t position);
void UartWriteChar(ComPort* p, uint8_t c);
void UartKickTransmitter(ComPort* p);
bool UartRxWaiting(ComPort* p);
bool UartTxRoom(ComPort* p);
void UartSendBreakSignal(ComPort* p);
void UartEnablePortIrq(ComPort* p, bool installHandler);
// Depends on IrqLine and McrShadow being filled in already.
void UartDisablePortIrq(ComPort* p, bool restoreVector);
void UartSaveHwState(ComPort* p, UartState& state);
void UartRestoreHwState(ComPort* p, UartState& state);
uint8_t UartPollLineStatus(ComPort* p);
// Gives the handler's stored status without reading the chip.
uint8_t UartPollModemStatus(ComPort* p);
void UartSetHwFlow(ComPort* p, bool enable, uint16_t fullMark, uint16_t resumeMark,
                   uint16_t options);
uint8_t UartHwFlowState(ComPort* p);
void UartSetSwFlow(ComPort* p, bool enable, uint16_t fullMark, uint16_t resumeMark,
                   uint16_t options);
uint8_t UartSwFlowState(ComPort* p);
void UartSetSwFlowChars(ComPort* p, uint8_t xon, uint8_t xoff, bool release);
void UartQueryBuffers(ComPort* p, uint16_t& rxFree, uint16_t& txFree, uint16_t& rxUsed,
                      uint16_t& txUsed);
void UartFlushBuffers(ComPort* p, bool rx, bool tx);

}  // namespace com_uart
