// Opening, closing, enabling and silencing UART ports: the record and its rings, the slot
// and interrupt entry, and the UART's and interrupt controllers' set-up.
#include <new>

#include "comm/uart_driver.h"
#include "comm/uart_ops.h"
#include "comm/uart_registers.h"

namespace com_uart {

namespace {

// Builds a port in steps: check the arguments, allocate the record and rings, look up and probe
// the UART, save its state, claim a slot, fill in the record, then silence the chip and enable its
// interrupt. A failure before the slot is claimed goes through ReleasePort, and a later one
// through ReleaseOpenPort. The interrupt handler finds the port through PortSlots, so the UART
// must be silenced before the slot is cleared and the record freed.
constexpr uint16_t kMinRing = 10, kMaxRing = 65521;

// Reads the registers whose reading clears a pending condition.
void DiscardPending(ComPort* p) {
  // Unlike RefreshStatus, this keeps nothing: the shadows stay as they are.
  pc::In8(Reg(p, kLsr));
  pc::In8(Reg(p, kMsr));
  pc::In8(Reg(p, kData));
  pc::In8(Reg(p, kIir));
}

// Also called after a failed allocation, when the blocks not obtained are still null. The sizes
// must be the ones that were allocated.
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
  // The ring pointers are passed by reference from inside the record, which works because the
  // record is freed last.
  ReleasePort(p, p->InBuf, p->InSize, p->OutBuf, p->OutSize);
  port = nullptr;
}

void ApplyCom34Mode(uint8_t portNumber) {
  // Any mode other than 0, 2 and 3 leaves this false and so picks the AT addresses.
  bool ps2 = Com34Mode == 0 || (Com34Mode == 2 && IsPs2Machine());
  if (Com34Mode == 3) return;
  const int n = portNumber;
  // portNumber must be 2 or 3. On a PS/2 port 2 gets 0x3220, otherwise 0x3E8.
  UartBaseTable[n] = ps2 ? (n == 2 ? 0x3220 : 0x3228) : (n == 2 ? 0x3E8 : 0x2E8);
  UartIrqTable[n] = ps2 ? 3 : (n == 2 ? 4 : 3);
  UartVectorTable[n] = ps2 ? 0x0B : (n == 2 ? 0x0C : 0x0B);
}

// The lowest free UART slot, whose interrupt entry has the same number; 0 when none.
int FreeUartSlot() {
  // Both are tested because start-up clears the entry flags but not the slots.
  for (int n = 1; n <= kUartSlotCount; ++n)
    if (PortSlots[n] == nullptr && !IrqEntryInUse[n - 1]) return n;
  return 0;
}

}  // namespace

void UartOpenKeepLine(ComPort*& port, uint8_t portNumber, uint16_t inSize, uint16_t outSize) {
  LastComError = kComOk;
  // Cleared first, so each early return below hands back a null port.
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
  // The storage is raw until the constructor runs, so this must come before the first field is
  // set.
  new (p) ComPort();
  if (portNumber == 2 || portNumber == 3) ApplyCom34Mode(portNumber);
  // Read only now, because the mode may just have rewritten the table entries for ports 2 and 3.
  p->BaseAddr = UartBaseTable[portNumber];
  p->IntVector = UartVectorTable[portNumber];
  p->PortNumber = portNumber;
  if (!UartPresent(p->BaseAddr)) {
    ReleasePort(p, in, inSize, out, outSize);
    LastComError = kComNoUart;
    return;
  }
  // Saved before the open changes the UART's settings or its vector, so the close can put back
  // what was there before.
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
  // Head and tail start at the same place, with nothing stored.
  p->InBuf = p->InHead = p->InTail = in;
  p->InEnd = in + inSize;
  p->OutBuf = p->OutHead = p->OutTail = out;
  p->OutEnd = out + outSize;
  p->LookAhead = true;
  p->CloseProc = UartClosePort;
  p->Is8250B = ClassifyUart(p->BaseAddr, false) == kUart8250B;
  // The record's own fields are passed as the results, so the port starts with the line as it was
  // found.
  UartGetLineParams(p, p->Baud, p->Parity, p->DataBits, p->StopBits, true);
  p->LcrShadow = 0;
  bool dtr, rts;
  // Called for its side effect: it loads McrShadow from the chip. Without it the disable below
  // would write a value that never came from the chip and could drop DTR and RTS. The two results
  // are not used.
  UartGetControlLines(p, dtr, rts);
  // Must be set before the disable, which uses it to choose the controller and mask bit.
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
  // The vector is left alone here because both branches below deal with it.
  UartDisablePortIrq(p, false);
  if (p->Options & OptRestoreUart) {
    RestoreUartRegs(p->BaseAddr, p->SavedState);
  } else {
    pc::SetIntVec(p->IntVector, p->SavedState.vector);
    p->McrShadow &= uint8_t(~kMcrOut2);
    pc::Out8(Reg(p, kMcr), p->McrShadow);
  }
  // Comes after the restore, which may have raised the lines again.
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
    // Kept across the clean-up so that the caller sees why the line settings were refused.
    const uint16_t status = LastComError;
    UartDisablePortIrq(port, true);
    ReleaseOpenPort(port);
    LastComError = status;
    return;
  }
  // The caller's options replace the defaults, except for the bit that follows from the IRQ.
  // Dropping it would leave interrupts on the second controller unfinished.
  port->Options = uint16_t(options | (port->Options & OptSecondPic));
  const bool raise = port->Options & OptRaiseLinesOnOpen;
  UartSetControlLines(port, raise, raise);
}

void UartEnablePortIrq(ComPort* p, bool installHandler) {
  // Interrupts stay off until the vector, the mask and the record all agree.
  pc::InterruptGuard noInterrupts;
  pc::Out8(Reg(p, kIer), 0);
  pc::Out8(Reg(p, kIer), kIerNoTx);
  RefreshStatus(p);
  p->IrqLine = UartIrqTable[p->PortNumber];
  const bool second = p->IrqLine >= 8;
  const uint16_t maskPort = second ? kPic2Mask : kPic1Mask;
  // IRQ 10 gives bit 2, or 0x04, on the second controller.
  const uint8_t bit = uint8_t(1u << (p->IrqLine & 7));
  if (second)
    p->Options |= OptSecondPic;
  else
    p->Options &= uint16_t(~OptSecondPic);
  if (installHandler) pc::SetIntVec(p->IntVector, IrqEntryAddress(p->IrqEntry));
  pc::Out8(maskPort, pc::In8(maskPort) & uint8_t(~bit));
  // Requests from the second controller arrive through this input of the first, so it has to be
  // open too.
  if (second) pc::Out8(kPic1Mask, pc::In8(kPic1Mask) & uint8_t(~kCascadeBit));
  // Starts from the chip's value and not the shadow, so DTR and RTS keep their present state.
  p->McrShadow = pc::In8(Reg(p, kMcr)) | kMcrOut2;
  pc::Out8(Reg(p, kMcr), p->McrShadow);
  // These match the value just written to the interrupt-enable register, so the first TransmitNext
  // sends at once and does not wait for an interrupt.
  p->TxIdle = true;
  p->TxIntOn = false;
}

void UartDisablePortIrq(ComPort* p, bool restoreVector) {
  pc::InterruptGuard noInterrupts;
  // OUT2 goes off first, which cuts the UART from the controller before its own interrupts are
  // disabled.
  p->McrShadow &= uint8_t(~kMcrOut2);
  pc::Out8(Reg(p, kMcr), p->McrShadow);
  pc::Out8(Reg(p, kIer), 0);
  DiscardPending(p);
  // The IRQ's own controller, whatever the options say: a caller may have set OptSecondPic.
  const uint16_t maskPort = p->IrqLine >= 8 ? kPic2Mask : kPic1Mask;
  // Only this IRQ is masked. The cascade input stays open, since other devices on the second
  // controller may depend on it.
  pc::Out8(maskPort, pc::In8(maskPort) | uint8_t(1u << (p->IrqLine & 7)));
  if (restoreVector) pc::SetIntVec(p->IntVector, p->SavedState.vector);
}

}  // namespace com_uart
