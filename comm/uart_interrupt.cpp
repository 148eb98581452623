// The UART interrupt handler: eight entries, one per port slot 1-8, sharing one body that
// fills the receive ring, empties the transmit ring and keeps flow control.
#include <algorithm>

#include "comm/port_ops.h"
#include "comm/uart_registers.h"

namespace com_uart {

bool IrqEntryInUse[8] = {};

namespace {

// Longer than any character takes at the slowest speed the driver allows (10 bit/s).
constexpr int64_t kSendGiveUpUs = 2'000'000;

// Holds the sender back once the ring holds its full marks: XOFF and the receive flow lines.
// Looked at before the store, so a full mark equal to the ring size still holds it back.
void HoldSenderAtFullMarks(ComPort* p) {
  if ((p->SwFlowOptions & 0x01) && p->InCount >= p->SwFullMark && !p->XoffSent) {
    p->XoffSent = true;
    ImmediateSend(p, p->XoffChar);
  }
  if (p->HwRxMask != 0 && p->InCount >= p->HwFullMark && !p->RxHeld) {
    p->McrShadow ^= p->HwRxMask;
    p->RxHeld = true;
    pc::Out8(p->BaseAddr + kMcr, p->McrShadow);
  }
}

// Takes the received characters; with the FIFO on, every one the FIFO holds.
void ReceiveData(ComPort* p, uint8_t iir) {
  for (;;) {
    const uint8_t c = pc::In8(p->BaseAddr + kData);
    const bool flowChar = (p->SwFlowOptions & 0x02) && (c == p->XoffChar || c == p->XonChar);
    if (flowChar && c == p->XoffChar) {
      p->TxHeldByXoff = true;
    } else if (flowChar) {
      p->TxHeldByXoff = false;
      if (p->OutCount > 0) TransmitNext(p);
    } else {
      HoldSenderAtFullMarks(p);
      if (p->InCount == p->InSize) {
        // Counted, never wrapped back to zero, so a flood is still reported.
        p->LostCount = uint16_t(std::min(p->LostCount + 1, 0xFFFF));
        return;
      }
      *p->InHead = c;
      ++p->InCount;
      if (++p->InHead == p->InEnd) p->InHead = p->InBuf;
    }
    if ((iir & kIirFifoBits) != kIirFifoBits) return;
    const uint8_t lsr = pc::In8(p->BaseAddr + kLsr);
    p->LsrShadow |= lsr;
    if (!(lsr & kLsrDataReady)) return;
  }
}

void TransmitterEmpty(ComPort* p) {
  p->TxIdle = true;
  p->LsrShadow |= pc::In8(p->BaseAddr + kLsr);
  if (p->OutCount > 0 && p->TxBlock == 0) {
    TransmitNext(p);
  } else {
    pc::Out8(p->BaseAddr + kIer, kIerNoTx);
    p->TxIntOn = false;
  }
}

void ModemStatus(ComPort* p) {
  p->MsrShadow = uint8_t(pc::In8(p->BaseAddr + kMsr) | (p->MsrShadow & kMsrDeltaBits));
  if (p->OutCount > 0) TransmitNext(p);
}

void ServePort(ComPort* p) {
  for (;;) {
    const uint8_t iir = pc::In8(p->BaseAddr + kIir);
    if (iir & kIirNonePending) break;
    switch (iir & kIirCauseMask) {
      case kIirLineStatus:
        p->LsrShadow |= pc::In8(p->BaseAddr + kLsr);
        break;
      case kIirReceived:
        ReceiveData(p, iir);
        break;
      case kIirTxEmpty:
        TransmitterEmpty(p);
        break;
      case kIirModemStatus:
        ModemStatus(p);
        break;
    }
  }
  if (p->Options & OptSecondPic) pc::Out8(kPic2Command, kEndOfInterrupt);
  pc::Out8(kPic1Command, kEndOfInterrupt);
  if (!p->Is8250B) {  // re-arm the interrupt line in case a condition is still pending
    const uint8_t ier = pc::In8(p->BaseAddr + kIer);
    pc::Out8(p->BaseAddr + kIer, 0);
    pc::Out8(p->BaseAddr + kIer, ier);
  }
}

template <int Entry>
void IrqEntry(pc::Regs&) {
  if (ComPort* p = PortSlots[Entry]) {
    ServePort(p);
  } else {  // a request left over from a port that has gone: end it so others are not held
    pc::Out8(kPic2Command, kEndOfInterrupt);
    pc::Out8(kPic1Command, kEndOfInterrupt);
  }
}

constexpr pc::IntHandler kIrqEntries[8] = {IrqEntry<1>, IrqEntry<2>, IrqEntry<3>, IrqEntry<4>,
                                           IrqEntry<5>, IrqEntry<6>, IrqEntry<7>, IrqEntry<8>};

}  // namespace

uint32_t IrqEntryAddress(int entry) {
  return pc::EntryOf(kIrqEntries[entry - 1]);
}

void TransmitNext(ComPort* p) {
  if (p->OutCount == 0) return;  // nothing queued: never send from an empty ring
  if ((p->MsrShadow ^ p->HwTxLevels) & p->HwTxMask) {
    p->TxBlock = 1;
    return;
  }
  if ((p->SwFlowOptions & 0x02) && p->TxHeldByXoff) {
    p->TxBlock = 2;
    return;
  }
  p->TxBlock = 0;
  // A character still in the holding register has its transmit-empty interrupt to come,
  // which sends the next one: waiting for it here would only spin, and on a line that
  // takes nothing it would stall the program.
  if (p->TxIntOn && !p->TxIdle) return;
  pc::Out8(p->BaseAddr + kIer, kIerWithTx);
  p->TxIntOn = true;
  ImmediateSend(p, *p->OutTail);
  --p->OutCount;
  if (++p->OutTail == p->OutEnd) p->OutTail = p->OutBuf;
}

void ImmediateSend(ComPort* p, uint8_t c) {
  if (p->TxIntOn) p->TxIdle = false;
  WaitLineStatus(p, kLsrThre);
  pc::Out8(p->BaseAddr + kData, c);
}

bool WaitLineStatus(ComPort* p, uint8_t bit) {
  // The bit is nearly always there at the first look: the clock is read only when it is not.
  int64_t giveUpAt = 0;
  for (unsigned polls = 1;; ++polls) {
    const uint8_t lsr = pc::In8(p->BaseAddr + kLsr);
    p->LsrShadow |= lsr & kLsrErrors;
    if (lsr & bit) return true;
    if (polls == 1)
      giveUpAt = pc::RealUs() + kSendGiveUpUs;
    else if (polls % 64 == 0 && pc::RealUs() > giveUpAt)
      return false;
  }
}

}  // namespace com_uart
