// The UART driver's PortOps operations. The interrupt handler (uart_interrupt.cpp) shares the
// ring counters and flow state with them; everything here that touches those fields or the
// UART's interrupt set-up runs with interrupts disabled.
#include "comm/uart_driver.h"

#include <new>

#include "comm/uart_registers.h"

using namespace com_uart;

namespace {

constexpr uint16_t kMinRing = 10, kMaxRing = 65521;
constexpr int32_t kMinSpeed = 10, kMaxSpeed = 115200;
constexpr uint8_t kParityBits[5] = {0x00, 0x08, 0x18, 0x28, 0x38};

uint16_t Reg(const ComPort* p, uint16_t offset) {
  return uint16_t(p->BaseAddr + offset);
}

// Reads the registers whose reading clears a pending condition.
void DiscardPending(ComPort* p) {
  pc::In8(Reg(p, kLsr));
  pc::In8(Reg(p, kMsr));
  pc::In8(Reg(p, kData));
  pc::In8(Reg(p, kIir));
}

// The line and modem status as they are now, then the pending conditions cleared.
void RefreshStatus(ComPort* p) {
  p->LsrShadow = pc::In8(Reg(p, kLsr));
  p->MsrShadow = pc::In8(Reg(p, kMsr));
  pc::In8(Reg(p, kData));
  pc::In8(Reg(p, kIir));
}

void ReleasePort(ComPort*& p, uint8_t*& in, uint16_t inSize, uint8_t*& out, uint16_t outSize) {
  FreeChecked(out, outSize);
  FreeChecked(in, inSize);
  FreeChecked(p, sizeof(ComPort));
}

// Frees a port that was fully opened: rings, interrupt entry, slot and record.
void ReleaseOpenPort(ComPort*& port) {
  ComPort* p = port;
  IrqEntryInUse[p->IrqEntry - 1] = false;
  PortSlots[p->SlotIndex] = nullptr;
  ReleasePort(p, p->InBuf, p->InSize, p->OutBuf, p->OutSize);
  port = nullptr;
}

void ApplyCom34Mode(uint8_t portNumber) {
  bool ps2 = Com34Mode == 0 || (Com34Mode == 2 && IsPs2Machine());
  if (Com34Mode == 3) return;
  const int n = portNumber;
  UartBaseTable[n] = ps2 ? (n == 2 ? 0x3220 : 0x3228) : (n == 2 ? 0x3E8 : 0x2E8);
  UartIrqTable[n] = ps2 ? 3 : (n == 2 ? 4 : 3);
  UartVectorTable[n] = ps2 ? 0x0B : (n == 2 ? 0x0C : 0x0B);
}

// The lowest free UART slot, whose interrupt entry has the same number; 0 when none.
int FreeUartSlot() {
  for (int n = 1; n <= kUartSlotCount; ++n)
    if (PortSlots[n] == nullptr && !IrqEntryInUse[n - 1]) return n;
  return 0;
}

void UartEnablePortIrq(ComPort* p, bool installHandler);
void UartDisablePortIrq(ComPort* p, bool restoreVector);
void UartGetLineParams(ComPort* p, int32_t& speed, uint8_t& parity, uint8_t& dataBits,
                       uint8_t& stopBits, bool fromHardware);
void UartGetControlLines(ComPort* p, bool& dtr, bool& rts);
void UartSetControlLines(ComPort* p, bool dtr, bool rts);
void UartSetLineParams(ComPort* p, int32_t speed, uint8_t parity, uint8_t dataBits,
                       uint8_t stopBits);
void UartWriteChar(ComPort* p, uint8_t c);
void UartKickTransmitter(ComPort* p);
void UartClosePort(ComPort*& port);

void UartOpenKeepLine(ComPort*& port, uint8_t portNumber, uint16_t inSize, uint16_t outSize) {
  LastComError = kComOk;
  port = nullptr;
  if (!InRange(inSize, kMinRing, kMaxRing) || !InRange(outSize, kMinRing, kMaxRing)) {
    LastComError = kComBadSize;
    return;
  }
  if (portNumber > 7) {  // COM1-COM8 only: there is no table entry, so no UART, beyond
    LastComError = kComNoUart;
    return;
  }
  ComPort* p = nullptr;
  uint8_t *in = nullptr, *out = nullptr;
  if (!AllocChecked(p, sizeof(ComPort)) || !AllocChecked(in, inSize) ||
      !AllocChecked(out, outSize)) {
    ReleasePort(p, in, inSize, out, outSize);
    LastComError = kComNoMemory;
    return;
  }
  new (p) ComPort();
  if (portNumber == 2 || portNumber == 3) ApplyCom34Mode(portNumber);
  p->BaseAddr = UartBaseTable[portNumber];
  p->IntVector = UartVectorTable[portNumber];
  p->PortNumber = portNumber;
  if (!UartPresent(p->BaseAddr)) {
    ReleasePort(p, in, inSize, out, outSize);
    LastComError = kComNoUart;
    return;
  }
  SaveUartRegs(p->BaseAddr, p->SavedState);
  const int slot = FreeUartSlot();
  if (slot == 0) {
    ReleasePort(p, in, inSize, out, outSize);
    LastComError = kComNoSlot;
    return;
  }
  PortSlots[slot] = p;
  IrqEntryInUse[slot - 1] = true;
  p->SlotIndex = p->IrqEntry = uint8_t(slot);

  p->Options = kUartDefaultOptions;
  p->InSize = inSize;
  p->OutSize = outSize;
  p->InBuf = p->InHead = p->InTail = in;
  p->InEnd = in + inSize;
  p->OutBuf = p->OutHead = p->OutTail = out;
  p->OutEnd = out + outSize;
  p->LookAhead = true;
  p->CloseProc = UartClosePort;
  p->Is8250B = ClassifyUart(p->BaseAddr, false) == kUart8250B;
  UartGetLineParams(p, p->Baud, p->Parity, p->DataBits, p->StopBits, true);
  p->LcrShadow = 0;
  bool dtr, rts;
  UartGetControlLines(p, dtr, rts);
  p->IrqLine = UartIrqTable[portNumber];
  UartDisablePortIrq(p, false);
  UartEnablePortIrq(p, true);
  LastComError = kComOk;
  port = p;
}

void UartClosePort(ComPort*& port) {
  LastComError = kComOk;
  if (port == nullptr) return;
  ComPort* p = port;
  UartDisablePortIrq(p, false);
  if (p->Options & OptRestoreUart) {
    RestoreUartRegs(p->BaseAddr, p->SavedState);
  } else {
    pc::SetIntVec(p->IntVector, p->SavedState.vector);
    p->McrShadow &= uint8_t(~kMcrOut2);
    pc::Out8(Reg(p, kMcr), p->McrShadow);
  }
  if (p->Options & OptDropLinesOnClose) pc::Out8(Reg(p, kMcr), 0);
  DiscardPending(p);
  ReleaseOpenPort(port);
}

void UartOpenWithLine(ComPort*& port, uint8_t portNumber, int32_t speed, uint8_t parity,
                      uint8_t dataBits, uint8_t stopBits, uint16_t inSize, uint16_t outSize,
                      uint16_t options) {
  UartOpenKeepLine(port, portNumber, inSize, outSize);
  if (port == nullptr) return;
  UartSetLineParams(port, speed, parity, dataBits, stopBits);
  if (LastComError != kComOk) {
    const uint16_t status = LastComError;
    UartDisablePortIrq(port, true);
    ReleaseOpenPort(port);
    LastComError = status;
    return;
  }
  port->Options = uint16_t((options & ~OptSecondPic) | (port->Options & OptSecondPic));
  const bool raise = port->Options & OptRaiseLinesOnOpen;
  UartSetControlLines(port, raise, raise);
}

void UartSetLineParams(ComPort* p, int32_t speed, uint8_t parity, uint8_t dataBits,
                       uint8_t stopBits) {
  LastComError = kComOk;
  if (speed != 0 && (speed < kMinSpeed || speed > kMaxSpeed)) {
    RaiseError(p, kComBadSpeed + kComReported);
    return;
  }
  // Framing the line control register cannot express is refused before anything changes.
  if (parity > 4 || dataBits < 5 || dataBits > 8 || stopBits < 1 || stopBits > 2) {
    RaiseError(p, kComBadArgument + kComReported);
    return;
  }
  if (speed != 0) {
    pc::InterruptGuard noInterrupts;
    const uint16_t divisor = uint16_t(kClockHz / speed);
    pc::Out8(Reg(p, kLcr), kLcrDlab);
    pc::Out8(Reg(p, kData), uint8_t(divisor));
    pc::Out8(Reg(p, kIer), uint8_t(divisor >> 8));
    pc::Out8(Reg(p, kLcr), p->LcrShadow);
    p->Baud = speed;
  }
  p->LcrShadow = uint8_t(kParityBits[parity] | (dataBits - 5) | (stopBits == 2 ? 0x04 : 0x00));
  pc::Out8(Reg(p, kLcr), p->LcrShadow);
  p->Parity = parity;
  p->DataBits = dataBits;
  p->StopBits = stopBits;
  if (speed != 0) RefreshStatus(p);
}

void UartGetLineParams(ComPort* p, int32_t& speed, uint8_t& parity, uint8_t& dataBits,
                       uint8_t& stopBits, bool fromHardware) {
  LastComError = kComOk;
  if (fromHardware) {
    uint8_t lcr, dll, dlm;
    {
      pc::InterruptGuard noInterrupts;
      for (int polls = 0; polls < 30000 && !(pc::In8(Reg(p, kLsr)) & kLsrTemt); ++polls) {
      }
      lcr = pc::In8(Reg(p, kLcr));
      pc::Out8(Reg(p, kLcr), kLcrDlab);
      dll = pc::In8(Reg(p, kData));
      dlm = pc::In8(Reg(p, kIer));
      pc::Out8(Reg(p, kLcr), lcr);
    }
    const uint16_t divisor = uint16_t(dll | (dlm << 8));
    static constexpr uint8_t kParityOfBits[8] = {0, 1, 0, 2, 0, 3, 0, 4};
    p->Baud = divisor == 0 ? kClockHz : kClockHz / divisor;
    p->DataBits = uint8_t((lcr & 3) + 5);
    p->StopBits = (lcr & 0x04) ? 2 : 1;
    p->Parity = kParityOfBits[(lcr >> 3) & 7];
  }
  speed = p->Baud;
  parity = p->Parity;
  dataBits = p->DataBits;
  stopBits = p->StopBits;
}

void UartSetControlLines(ComPort* p, bool dtr, bool rts) {
  LastComError = kComOk;
  p->McrShadow = uint8_t(kMcrOut2 | (dtr ? kMcrDtr : 0) | (rts ? kMcrRts : 0));
  pc::Out8(Reg(p, kMcr), p->McrShadow);
}

void UartGetControlLines(ComPort* p, bool& dtr, bool& rts) {
  LastComError = kComOk;
  p->McrShadow = pc::In8(Reg(p, kMcr));
  dtr = p->McrShadow & kMcrDtr;
  rts = p->McrShadow & kMcrRts;
}

void UartReadChar(ComPort* p, uint8_t& c) {
  LastComError = kComOk;
  if (p->InCount == 0) {
    c = 0xFF;
    RaiseError(p, kComNothingWaiting + kComReported);
    LastComError = kComNothingWaiting;
    return;
  }
  c = *p->InTail;
  if (++p->InTail == p->InEnd) p->InTail = p->InBuf;
  --p->InCount;  // one step: no platform call, so no interrupt, between the read and this

  uint16_t status = kComOk;
  if (p->LsrShadow & kLsrOverrun)
    status = kComOverrun;
  else if (p->LsrShadow & kLsrParity)
    status = kComParity;
  else if (p->LsrShadow & kLsrFraming)
    status = kComFraming;
  if (status != kComOk) {
    p->LsrShadow &= uint8_t(~(kLsrOverrun | kLsrParity | kLsrFraming));
  } else if (p->LostCount > 0) {
    status = kComLost;
    p->LostCount = 0;
  }
  if (status != kComOk) RaiseError(p, status + kComReported);

  if (p->HwRxMask != 0 && p->RxHeld && p->InCount < p->HwResumeMark) {
    p->McrShadow ^= p->HwRxMask;
    pc::Out8(Reg(p, kMcr), p->McrShadow);
    p->RxHeld = false;
  }
  if (p->SwFlowOptions != 0 && p->XoffSent && p->InCount < p->SwResumeMark) {
    p->XoffSent = false;
    ImmediateSend(p, p->XonChar);
  }
}

void UartPeekAhead(ComPort* p, uint8_t& c, uint16_t position) {
  LastComError = kComOk;
  // Position 0 would read before the next character, and one beyond the ring can never be
  // filled: both are bad arguments, checked before the fill.
  if (position == 0 || position > p->InSize) {
    RaiseError(p, kComBadArgument + kComReported);
    return;
  }
  if (p->InCount < position) {
    c = 0xFF;
    RaiseError(p, kComNothingWaiting + kComReported);
    LastComError = kComNothingWaiting;
    return;
  }
  const size_t offset = size_t(p->InTail - p->InBuf) + position - 1;
  c = p->InBuf[offset % p->InSize];
}

void UartWriteChar(ComPort* p, uint8_t c) {
  LastComError = kComOk;
  pc::InterruptGuard noInterrupts;
  if (p->OutCount >= p->OutSize) {
    RaiseError(p, kComLost + kComReported);
    return;
  }
  *p->OutHead = c;
  ++p->OutCount;
  if (++p->OutHead == p->OutEnd) p->OutHead = p->OutBuf;
  if (p->TxIdle) TransmitNext(p);
}

void UartKickTransmitter(ComPort* p) {
  pc::InterruptGuard noInterrupts;
  if (p->TxIdle) TransmitNext(p);
}

bool UartRxWaiting(ComPort* p) {
  return p->InCount > 0;
}
bool UartTxRoom(ComPort* p) {
  return p->OutCount < p->OutSize;
}

void UartSendBreakSignal(ComPort* p) {
  LastComError = kComOk;
  pc::InterruptGuard noInterrupts;
  const uint8_t lcr = pc::In8(Reg(p, kLcr));
  WaitLineStatus(p, kLsrThre);
  pc::Out8(Reg(p, kData), 0x00);
  WaitLineStatus(p, kLsrThre);
  pc::Out8(Reg(p, kLcr), lcr | kLcrBreak);
  WaitLineStatus(p, kLsrTemt);
  pc::Out8(Reg(p, kLcr), lcr);
}

void UartEnablePortIrq(ComPort* p, bool installHandler) {
  pc::InterruptGuard noInterrupts;
  pc::Out8(Reg(p, kIer), 0);
  pc::Out8(Reg(p, kIer), kIerNoTx);
  RefreshStatus(p);
  p->IrqLine = UartIrqTable[p->PortNumber];
  const bool second = p->IrqLine >= 8;
  const uint16_t maskPort = second ? kPic2Mask : kPic1Mask;
  const uint8_t bit = uint8_t(1u << (p->IrqLine & 7));
  if (second)
    p->Options |= OptSecondPic;
  else
    p->Options &= uint16_t(~OptSecondPic);
  if (installHandler) pc::SetIntVec(p->IntVector, IrqEntryAddress(p->IrqEntry));
  pc::Out8(maskPort, pc::In8(maskPort) & uint8_t(~bit));
  if (second) pc::Out8(kPic1Mask, pc::In8(kPic1Mask) & uint8_t(~kCascadeBit));
  p->McrShadow = pc::In8(Reg(p, kMcr)) | kMcrOut2;
  pc::Out8(Reg(p, kMcr), p->McrShadow);
  p->TxIdle = true;
  p->TxIntOn = false;
}

void UartDisablePortIrq(ComPort* p, bool restoreVector) {
  pc::InterruptGuard noInterrupts;
  p->McrShadow &= uint8_t(~kMcrOut2);
  pc::Out8(Reg(p, kMcr), p->McrShadow);
  pc::Out8(Reg(p, kIer), 0);
  DiscardPending(p);
  const uint16_t maskPort = (p->Options & OptSecondPic) ? kPic2Mask : kPic1Mask;
  pc::Out8(maskPort, pc::In8(maskPort) | uint8_t(1u << (p->IrqLine & 7)));
  if (restoreVector) pc::SetIntVec(p->IntVector, p->SavedState.vector);
}

void UartSaveHwState(ComPort* p, UartState& state) {
  SaveUartRegs(p->BaseAddr, state);
}

void UartRestoreHwState(ComPort* p, UartState& state) {
  RestoreUartRegs(p->BaseAddr, state);
  RefreshStatus(p);
}

uint8_t UartPollLineStatus(ComPort* p) {
  p->LsrShadow = pc::In8(Reg(p, kLsr));
  return p->LsrShadow;
}

uint8_t UartPollModemStatus(ComPort* p) {
  return p->MsrShadow;
}

// Receive-side marks must satisfy 10 <= resume <= full <= receive size.
bool MarksValid(const ComPort* p, uint16_t full, uint16_t resume) {
  return InRange(full, kMinRing, p->InSize) && InRange(resume, kMinRing, full);
}

void UartSetHwFlow(ComPort* p, bool enable, uint16_t fullMark, uint16_t resumeMark,
                   uint16_t options) {
  LastComError = kComOk;
  if (!enable) {
    p->HwRxMask = 0;
    p->HwTxMask = 0;
    return;
  }
  if (options == 0) {
    RaiseError(p, kComBadArgument + kComReported);
    return;
  }
  if ((options & 0x03) && !MarksValid(p, fullMark, resumeMark)) {
    RaiseError(p, kComBadSize + kComReported);
    return;
  }
  pc::InterruptGuard noInterrupts;
  p->HwTxLevels = 0;
  p->HwTxMask = 0;
  if (options & 0x04) {
    p->HwTxMask = 0x20;
    if (!(options & 0x40)) p->HwTxLevels |= 0x20;
  }
  if (options & 0x08) {
    p->HwTxMask |= 0x10;
    if (!(options & 0x80)) p->HwTxLevels |= 0x10;
  }
  p->HwRxLevels = 0;
  p->HwRxMask = 0;
  if (options & 0x01) {
    p->HwRxMask |= kMcrDtr;
    if (!(options & 0x10)) p->HwRxLevels |= kMcrDtr;
  }
  if (options & 0x02) {
    p->HwRxMask |= kMcrRts;
    if (!(options & 0x20)) p->HwRxLevels |= kMcrRts;
  }
  p->HwFullMark = fullMark;
  p->HwResumeMark = resumeMark;
}

uint8_t UartHwFlowState(ComPort* p) {
  if (p->HwRxMask == 0 && p->HwTxMask == 0) return 0;
  const bool txHeld = p->TxBlock == 1;
  if (p->RxHeld && txHeld) return 4;
  if (txHeld) return 2;
  if (p->RxHeld) return 3;
  return 1;
}

void UartSetSwFlow(ComPort* p, bool enable, uint16_t fullMark, uint16_t resumeMark,
                   uint16_t options) {
  LastComError = kComOk;
  if (!enable) {
    p->SwFlowOptions = 0;
    return;
  }
  if ((options & 0x01) && !MarksValid(p, fullMark, resumeMark)) {
    RaiseError(p, kComBadSize + kComReported);
    return;
  }
  pc::InterruptGuard noInterrupts;
  p->SwFlowOptions = uint8_t(options);
  p->SwFullMark = fullMark;
  p->SwResumeMark = resumeMark;
  p->TxHeldByXoff = false;
  p->XoffSent = false;
}

uint8_t UartSwFlowState(ComPort* p) {
  if (p->SwFlowOptions == 0) return 0;
  if (p->XoffSent && p->TxHeldByXoff) return 4;
  if (p->XoffSent) return 3;
  if (p->TxHeldByXoff) return 2;
  return 1;
}

void UartSetSwFlowChars(ComPort* p, uint8_t xon, uint8_t xoff, bool release) {
  LastComError = kComOk;
  pc::InterruptGuard noInterrupts;
  if (release && p->TxHeldByXoff) {
    p->TxHeldByXoff = false;
    if (p->OutCount > 0) UartKickTransmitter(p);
  }
  if (xon != xoff) {
    p->XonChar = xon;
    p->XoffChar = xoff;
  }
}

void UartQueryBuffers(ComPort* p, uint16_t& rxFree, uint16_t& txFree, uint16_t& rxUsed,
                      uint16_t& txUsed) {
  LastComError = kComOk;
  rxFree = uint16_t(p->InSize - p->InCount);
  txFree = uint16_t(p->OutSize - p->OutCount);
  rxUsed = p->InCount;
  txUsed = p->OutCount;
}

void UartFlushBuffers(ComPort* p, bool rx, bool tx) {
  LastComError = kComOk;
  if (rx) {
    {
      pc::InterruptGuard noInterrupts;
      p->InTail = p->InHead;
      p->InCount = 0;
    }
    if (p->RxHeld) {
      p->RxHeld = false;
      if (p->HwRxMask & kMcrDtr)
        UartSetControlLines(p, p->HwRxLevels & kMcrDtr, p->McrShadow & kMcrRts);
      if (p->HwRxMask & kMcrRts)
        UartSetControlLines(p, p->McrShadow & kMcrDtr, p->HwRxLevels & kMcrRts);
    }
    if (p->SwFlowOptions != 0 && p->XoffSent) {
      p->XoffSent = false;
      UartWriteChar(p, p->XonChar);
    }
  }
  if (tx) {
    pc::InterruptGuard noInterrupts;
    p->OutTail = p->OutHead;
    p->OutCount = 0;
  }
}

constexpr PortOpsTable kUartOps = {
    UartOpenWithLine,    UartOpenKeepLine,    UartClosePort,       UartSetLineParams,
    UartGetLineParams,   UartSetControlLines, UartGetControlLines, UartReadChar,
    UartPeekAhead,       UartWriteChar,       UartKickTransmitter, UartRxWaiting,
    UartTxRoom,          UartSendBreakSignal, UartEnablePortIrq,   UartDisablePortIrq,
    UartSaveHwState,     UartRestoreHwState,  RaiseError,          UartPollLineStatus,
    UartPollModemStatus, UartSetHwFlow,       UartHwFlowState,     UartSetSwFlow,
    UartSwFlowState,     UartSetSwFlowChars,  UartQueryBuffers,    UartFlushBuffers,
    SetUartResources,
};

}  // namespace

void InstallUartDriver() {
  PortOps = kUartOps;
}
