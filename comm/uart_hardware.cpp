// What the UART driver knows about the machine: the resource tables, the UART type and
// presence probes, the FIFO, saving and restoring a UART, and the PS/2 test.
#include "comm/uart_driver.h"
#include "comm/uart_registers.h"

using namespace com_uart;

// Holds the base, IRQ and vector tables that an open looks its port up in, and handles a UART by
// base address alone, without a port record. UartPresent rules out an empty address and
// ClassifyUart then tells the chips apart. SaveUartRegs and RestoreUartRegs both ask for that
// type, because only a 16550A has a FIFO state to carry over. UartDriverStartUp has to run first:
// until then the tables are all zero.
uint16_t UartBaseTable[8];
uint8_t UartIrqTable[8];
uint8_t UartVectorTable[8];
// An open of port 2 or 3 reads this: 0 forces the PS/2 addresses, 1 the AT ones, 2 asks
// IsPs2Machine, and 3 keeps whatever the tables hold.
uint8_t Com34Mode = 2;

namespace {

constexpr uint16_t kDefaultBase[8] = {0x3F8, 0x2F8, 0x3E8, 0x2E8, 0x4220, 0x4228, 0x5220, 0x5228};
constexpr uint8_t kDefaultIrq[8] = {4, 3, 4, 3, 3, 3, 3, 3};
constexpr uint8_t kDefaultVector[8] = {0x0C, 0x0B, 0x0C, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B};

// Vector 0x0C gives IRQ 4 and 0x73 gives 11. The result is unsigned, so 0x05 wraps to 0xFD, which
// SetUartResources refuses as above 15.
uint8_t IrqOfVector(uint8_t vector) {
  return vector <= 0x0F ? vector - 8 : vector - 0x68;
}
uint8_t VectorOfIrq(uint8_t irq) {
  return irq <= 7 ? irq + 8 : irq + 0x68;
}

}  // namespace

void UartDriverStartUp() {
  for (int n = 0; n < 8; ++n) {
    UartBaseTable[n] = kDefaultBase[n];
    UartIrqTable[n] = kDefaultIrq[n];
    UartVectorTable[n] = kDefaultVector[n];
    // PortSlots is not cleared here, and a slot counts as free only when both are, so a port still
    // open keeps its slot.
    IrqEntryInUse[n] = false;
  }
  Com34Mode = 2;
}

const char* UartTypeName(uint8_t type) {
  static constexpr const char* kNames[] = {"No UART", "8250B", "8250A/16450", "16550", "16550A"};
  return type <= kUart16550A ? kNames[type] : "No UART";
}

bool UartPresent(uint16_t base) {
  // These bits read as zero on a real UART, while an empty bus normally reads 0xFF, so most empty
  // addresses are refused before anything is written.
  if ((pc::In8(base + kIer) & 0xF0) || (pc::In8(base + kIir) & 0x30) ||
      (pc::In8(base + kMcr) & 0xE0))
    return false;
  const uint8_t ier = pc::In8(base + kIer);
  pc::Out8(base + kIer, 0);
  const bool cleared = pc::In8(base + kIer) == 0;
  pc::Out8(base + kIer, ier);
  return cleared;
}

uint8_t ClassifyUart(uint16_t base, bool testPresence) {
  if (testPresence && !UartPresent(base)) return kNoUart;
  // An 8250B has no scratch register, so the pattern does not read back and there is nothing to
  // restore.
  const uint8_t scratch = pc::In8(base + kScr);
  pc::Out8(base + kScr, 0xF0);
  if (pc::In8(base + kScr) != 0xF0) return kUart8250B;
  pc::Out8(base + kScr, scratch);
  const uint8_t before = pc::In8(base + kIir);
  // A write to this address reaches the FIFO control register. The chip answers in the top two
  // bits of the next read: 11 for a working FIFO, 10 for a 16550.
  pc::Out8(base + kIir, 0xC1);
  const uint8_t after = pc::In8(base + kIir);
  if ((before & kIirFifoBits) == 0) {  // leave the FIFO off as it was found
    pc::Out8(base + kIir, 0x01);
    pc::Out8(base + kIir, 0x00);
  }
  switch (after >> 6) {
    case 3:
      return kUart16550A;
    case 2:
      return kUart16550;
    default:
      return kUart16450;  // 01 is no defined state: no usable FIFO
  }
}

// The level is rounded down to 1, 4, 8 or 14 characters, so 13 gives 0x81, which is 8. It is
// ignored when the FIFO is turned off.
void SetUartFifo(uint16_t base, bool enable, uint8_t triggerLevel) {
  uint8_t value = 0x00;
  if (enable)
    value = triggerLevel < 4 ? 0x01 : triggerLevel < 8 ? 0x41 : triggerLevel < 14 ? 0x81 : 0xC1;
  pc::Out8(base + kIir, 0x01);
  pc::Out8(base + kIir, value);
}

bool UartFifoOn(uint16_t base) {
  // Both bits must be set, so a plain 16550, which shows only one, counts as off.
  return (pc::In8(base + kIir) & kIirFifoBits) == kIirFifoBits;
}

void SaveUartRegs(uint16_t base, UartState& state) {
  state.ier = pc::In8(base + kIer);
  state.mcr = pc::In8(base + kMcr);
  state.lcr = pc::In8(base + kLcr);
  {
    // With the divisor latch open, the data and interrupt-enable addresses hold the divisor, so a
    // handler running now would read or write the wrong register.
    pc::InterruptGuard noInterrupts;
    pc::Out8(base + kLcr, state.lcr | kLcrDlab);
    state.dll = pc::In8(base + kData);
    state.dlm = pc::In8(base + kIer);
    pc::Out8(base + kLcr, state.lcr);
  }
  if (ClassifyUart(base, false) == kUart16550A) state.iir = pc::In8(base + kIir);
  for (int n = 0; n < 8; ++n)
    if (UartBaseTable[n] == base) {
      // The first entry with this base decides the vector. A base that is in no entry leaves
      // state.vector as it was.
      state.vector = pc::GetIntVec(UartVectorTable[n]);
      break;
    }
}

void RestoreUartRegs(uint16_t base, UartState& state) {
  pc::Out8(base + kIer, state.ier);
  pc::Out8(base + kMcr, state.mcr);
  {
    pc::InterruptGuard noInterrupts;
    pc::Out8(base + kLcr, state.lcr | kLcrDlab);
    pc::Out8(base + kData, state.dll);
    pc::Out8(base + kIer, state.dlm);
    pc::Out8(base + kLcr, state.lcr);
  }
  if (ClassifyUart(base, false) == kUart16550A) {
    // The saved byte tells only whether the FIFO was on, not its trigger level, so 8 is used.
    if ((state.iir & kIirFifoBits) != kIirFifoBits)
      SetUartFifo(base, false, 0);
    else
      SetUartFifo(base, true, 8);
  }
  for (int n = 0; n < 8; ++n)
    if (UartBaseTable[n] == base) pc::SetIntVec(UartVectorTable[n], state.vector);
}

bool IsPs2Machine() {
  if (pc::Peek8(0xF000, 0xFFFE) > 0xFC) return false;
  pc::Regs r;
  r.ax = 0xC000;
  pc::Intr(0x15, r);
  // Carry or a null pointer means the BIOS offers no configuration table to read the model from.
  if (r.carry() || (r.es == 0 && r.bx == 0)) return false;
  const uint8_t model = pc::Peek8(r.es, uint16_t(r.bx + 2));
  const uint8_t submodel = pc::Peek8(r.es, uint16_t(r.bx + 3));
  if (submodel & 0x80) return false;
  if (model < 0xFC) return true;
  // Model 0xFC is shared with AT machines, so the submodel decides: 4 passes, 3 does not.
  return model == 0xFC && submodel > 3;
}

void SetUartResources(uint8_t portNumber, uint16_t base, uint8_t irq, uint8_t vector) {
  LastComError = kComOk;
  // The tables hold COM1-COM8, and the interrupt controllers IRQ 0-15: anything else would
  // reach past them.
  const uint8_t newIrq = irq != 0      ? irq
                         : vector != 0 ? IrqOfVector(vector)
                                       : UartIrqTable[portNumber & 7];
  // The port number was masked when the table was read for newIrq, so even 255 stayed inside it.
  // Checking before the first write means a refused call changes no entry.
  if (portNumber > 7 || newIrq > 15) {
    RaiseError(nullptr, kComBadArgument + kComReported);
    return;
  }
  if (base != 0) UartBaseTable[portNumber] = base;
  // Zero means not given. An IRQ or vector given alone supplies the other, and when both are given
  // each is stored as it is.
  if (irq != 0) {
    UartIrqTable[portNumber] = irq;
    if (vector == 0) UartVectorTable[portNumber] = VectorOfIrq(irq);
  }
  if (vector != 0) {
    UartVectorTable[portNumber] = vector;
    if (irq == 0) UartIrqTable[portNumber] = IrqOfVector(vector);
  }
  // Mode 3 stops the next open of these ports from overwriting the entries just set.
  if (portNumber == 2 || portNumber == 3) Com34Mode = 3;
}
