// The UART's line: speed and framing, the control lines, break, status polls, and saving and
// restoring the hardware state.
#include "comm/uart_driver.h"
#include "comm/uart_ops.h"
#include "comm/uart_registers.h"

namespace com_uart {

namespace {

// Sets and reads an open port's speed, framing and control lines, and keeps the record's copies in
// step with the chip. McrShadow and LcrShadow hold the last values for registers that other code
// rewrites, and LsrShadow and MsrShadow hold status that the interrupt handler also updates.
// Access to the divisor latch happens with interrupts off, because the latch takes over the data
// and interrupt-enable addresses while it is open. Arguments are checked before the first register
// write.
constexpr int32_t kMinSpeed = 10, kMaxSpeed = 115200;
// Indexed by parity 0 to 4: none, odd, even, mark, space. The values are already in place for bits
// 3 to 5 of the line control register.
constexpr uint8_t kParityBits[5] = {0x00, 0x08, 0x18, 0x28, 0x38};

}  // namespace

// The line and modem status as they are now, then the pending conditions cleared.
void RefreshStatus(ComPort* p) {
  p->LsrShadow = pc::In8(Reg(p, kLsr));
  p->MsrShadow = pc::In8(Reg(p, kMsr));
  // The value is dropped, so a received character still waiting in the chip is lost.
  pc::In8(Reg(p, kData));
  pc::In8(Reg(p, kIir));
}

// A speed of 0 changes the framing only: the divisor and Baud stay, and no waiting character or
// status is discarded.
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
    // A speed of 2400 gives 48. The division rounds down, and Baud keeps the speed asked for.
    const uint16_t divisor = uint16_t(kClockHz / speed);
    pc::Out8(Reg(p, kLcr), kLcrDlab);
    pc::Out8(Reg(p, kData), uint8_t(divisor));
    pc::Out8(Reg(p, kIer), uint8_t(divisor >> 8));
    // Writing the old framing closes the latch again before interrupts come back on.
    pc::Out8(Reg(p, kLcr), p->LcrShadow);
    p->Baud = speed;
  }
  // Even parity, 7 data bits and 2 stop bits give 0x18 | 0x02 | 0x04 = 0x1E.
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
      // Reading the line status clears its error bits: they are kept for the next read.
      for (int polls = 0; polls < 30000; ++polls) {
        // Gives the transmitter up to 30000 polls to run empty before the latch is opened, then
        // goes on whether it has or not.
        const uint8_t lsr = pc::In8(Reg(p, kLsr));
        p->LsrShadow |= lsr & kLsrErrors;
        if (lsr & kLsrTemt) break;
      }
      lcr = pc::In8(Reg(p, kLcr));
      pc::Out8(Reg(p, kLcr), kLcrDlab);
      dll = pc::In8(Reg(p, kData));
      dlm = pc::In8(Reg(p, kIer));
      pc::Out8(Reg(p, kLcr), lcr);
    }
    const uint16_t divisor = uint16_t(dll | (dlm << 8));
    // Indexed by line control bits 3 to 5. Even indexes have parity switched off, so they all mean
    // none.
    static constexpr uint8_t kParityOfBits[8] = {0, 1, 0, 2, 0, 3, 0, 4};
    // A divisor of zero is caught here because it would otherwise divide by zero.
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
  // OUT2 is set whatever the arguments say, since on a PC it connects the UART's interrupt to the
  // controller.
  p->McrShadow = uint8_t(kMcrOut2 | (dtr ? kMcrDtr : 0) | (rts ? kMcrRts : 0));
  pc::Out8(Reg(p, kMcr), p->McrShadow);
}

void UartGetControlLines(ComPort* p, bool& dtr, bool& rts) {
  LastComError = kComOk;
  p->McrShadow = pc::In8(Reg(p, kMcr));
  dtr = p->McrShadow & kMcrDtr;
  rts = p->McrShadow & kMcrRts;
}

void UartSendBreakSignal(ComPort* p) {
  LastComError = kComOk;
  pc::InterruptGuard noInterrupts;
  const uint8_t lcr = pc::In8(Reg(p, kLcr));
  WaitLineStatus(p, kLsrThre);
  // The null character times the break. Once it has moved to the shift register the break is
  // switched on, and it ends when that register is empty.
  pc::Out8(Reg(p, kData), 0x00);
  WaitLineStatus(p, kLsrThre);
  pc::Out8(Reg(p, kLcr), lcr | kLcrBreak);
  WaitLineStatus(p, kLsrTemt);
  pc::Out8(Reg(p, kLcr), lcr);
}

void UartSaveHwState(ComPort* p, UartState& state) {
  SaveUartRegs(p->BaseAddr, state);
}

void UartRestoreHwState(ComPort* p, UartState& state) {
  RestoreUartRegs(p->BaseAddr, state);
  // The shadows still describe the chip before the restore, so they are read again.
  RefreshStatus(p);
}

uint8_t UartPollLineStatus(ComPort* p) {
  p->LsrShadow = pc::In8(Reg(p, kLsr));
  return p->LsrShadow;
}

uint8_t UartPollModemStatus(ComPort* p) {
  // Returns the handler's copy, in which change bits have been collected. Reading the chip here
  // would clear its own change bits.
  return p->MsrShadow;
}

}  // namespace com_uart
