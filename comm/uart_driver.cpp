// The UART driver's data and flow operations and its PortOps table. The interrupt handler
// (uart_interrupt.cpp) shares the ring counters and flow state with them; everything here
// that changes those fields runs with interrupts disabled, except the one-step ReadChar.
#include "comm/uart_driver.h"
#include "comm/uart_ops.h"
#include "comm/uart_registers.h"

namespace com_uart {

// Takes one character from the ring, then reports at most one problem and lets a held sender go
// on. On an empty ring c is 0xFF, so only LastComError tells that from a real 0xFF.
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
    // All three bits go at once: an overrun and a parity error together are reported as one
    // overrun, and LostCount waits for a later read.
    p->LsrShadow &= uint8_t(~(kLsrOverrun | kLsrParity | kLsrFraming));
  } else if (p->LostCount > 0) {
    status = kComLost;
    p->LostCount = 0;
  }
  if (status != kComOk) RaiseError(p, status + kComReported);

  if (p->HwRxMask != 0 && p->RxHeld && p->InCount < p->HwResumeMark) {
    // Each masked line stands at its stop level while RxHeld is true, so one flip restores it;
    // flipping without RxHeld would stop the sender instead.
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
  // Counts from the start of the ring and wraps: with InSize 100, the tail at 98 and position 5,
  // 98 + 5 - 1 = 102, which reads index 2.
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
  // An idle transmitter has no interrupt coming to fetch the character, so the write starts it.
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

namespace {

// Receive-side marks must satisfy 10 <= resume <= full <= receive size.
bool MarksValid(const ComPort* p, uint16_t full, uint16_t resume) {
  constexpr uint16_t kMinMark = 10;
  // With a ring of 100, marks of 50 and 20 pass, while 101 and 20, 50 and 9, or 50 and 51 fail.
  return InRange(full, kMinMark, p->InSize) && InRange(resume, kMinMark, full);
}

}  // namespace

// Bits 0x01 and 0x02 let DTR and RTS hold the sender back, 0x04 and 0x08 let DSR and CTS hold
// output, and 0x10 to 0x80 invert the same four in that order. Both checks come before the first
// change, so a refusal leaves the old settings. 0x0A means RTS and CTS, active high.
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

// Returns 0 for off, 1 for flowing, 2 for output held, 3 for the sender held and 4 for both; the
// both case must be tested first, or 2 would hide it.
uint8_t UartHwFlowState(ComPort* p) {
  if (p->HwRxMask == 0 && p->HwTxMask == 0) return 0;
  const bool txHeld = p->TxBlock == 1;
  if (p->RxHeld && txHeld) return 4;
  if (txHeld) return 2;
  if (p->RxHeld) return 3;
  return 1;
}

// Only the side that sends XOFF, bit 0x01, needs marks; a transmit-only setting of 0x02 passes
// with both at 0.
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
  // One character cannot mean both stop and go, so an equal pair is ignored and the old one stays,
  // with LastComError still kComOk.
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
    // The emptied ring gives no further reads to trigger the resume in UartReadChar, so a stopped
    // sender has to be released here.
    if (p->RxHeld) {
      p->RxHeld = false;
      if (p->HwRxMask & kMcrDtr)
        UartSetControlLines(p, p->HwRxLevels & kMcrDtr, p->McrShadow & kMcrRts);
      if (p->HwRxMask & kMcrRts)
        UartSetControlLines(p, p->McrShadow & kMcrDtr, p->HwRxLevels & kMcrRts);
    }
    if (p->SwFlowOptions != 0 && p->XoffSent) {
      p->XoffSent = false;
      // Goes through the output ring, behind what already waits there.
      UartWriteChar(p, p->XonChar);
    }
  }
  if (tx) {
    pc::InterruptGuard noInterrupts;
    p->OutTail = p->OutHead;
    p->OutCount = 0;
  }
}

namespace {

// Entries are matched by position, so their order must follow PortOpsTable; SetUartResources is
// slot 28 counting from 0.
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
}  // namespace com_uart

void InstallUartDriver() {
  PortOps = com_uart::kUartOps;
}
