// The cascaded 8259A pair: the primary at 20h/21h (IRQ 0-7), the secondary at A0h/A1h
// (IRQ 8-15) on the primary's IRQ 2. Edge-triggered, fully nested mode, as the BIOS sets it.
#pragma once

#include <cstdint>

namespace pc {

class Pic8259 {
 public:
  explicit Pic8259(uint8_t vectorBase) : vectorBase_(vectorBase) {}

  uint8_t Read(uint8_t a0);
  void Write(uint8_t a0, uint8_t value);

  void Raise(int line) {  // a rising edge on IRQ line 0-7
    const uint8_t bit = uint8_t(1u << line);
    if (!(lines_ & bit)) irr |= bit;  // edge triggered
    lines_ |= bit;
  }
  // The line falls. A request not yet acknowledged is withdrawn with it: the edge latch holds
  // a request only while its line stays high.
  void Lower(int line) {
    const uint8_t bit = uint8_t(1u << line);
    lines_ &= uint8_t(~bit);
    if (irr & bit) Withdraw(bit);
  }
  // The highest-priority line that is requested, unmasked and above every line in service.
  int Pending() const {
    const unsigned requested = irr & ~imr & 0xFFu;
    if (!requested) return -1;
    const int line = __builtin_ctz(requested);
    // Fully nested: a line in service holds back itself and every line of lower priority.
    return (isr & ((2u << line) - 1)) ? -1 : line;
  }
  // The interrupt output: a pending line, or a request withdrawn after the output had
  // signalled it, which the processor still acknowledges.
  bool Interrupting() const { return withdrawn_ || Pending() >= 0; }
  // The CPU takes line: in service, request cleared. Returns the vector.
  uint8_t Acknowledge(int line) {
    const uint8_t bit = uint8_t(1u << line);
    irr &= uint8_t(~bit);
    isr |= bit;
    withdrawn_ = false;
    return uint8_t(vectorBase_ + line);
  }
  // The CPU acknowledges with nothing pending: the vector of line 7, nothing put in service.
  uint8_t AcknowledgeSpurious();

  uint8_t imr = 0xFF;  // interrupt mask register
  uint8_t irr = 0;     // interrupt request register
  uint8_t isr = 0;     // in-service register
  uint8_t vectorBase_;

 private:
  void EndOfInterrupt(uint8_t ocw2);
  // The request of a line that fell before it was acknowledged goes.
  void Withdraw(uint8_t bit);
  enum class Init { kReady, kIcw2, kIcw3, kIcw4 } init_ = Init::kReady;
  bool icw4Needed_ = false;
  bool single_ = false;
  bool readIsr_ = false;
  bool withdrawn_ = false;  // the output signalled a request that has since gone
  uint8_t lines_ = 0;       // current level of each input, for edge detection
};

class Pic {
 public:
  Pic() : primary(0x08), secondary(0x70) {}

  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);

  void RaiseIrq(int irq) {  // 0-15
    irq < 8 ? primary.Raise(irq) : RaiseSecondary(irq - 8);
  }
  void LowerIrq(int irq) { irq < 8 ? primary.Lower(irq) : LowerSecondary(irq - 8); }
  // The primary's interrupt output to the CPU.
  bool Interrupting() const { return primary.Interrupting(); }
  // The vector of the interrupt the CPU takes now, or -1 when none is pending. A request
  // withdrawn before this gives the spurious vector of line 7 (IRQ 7, or IRQ 15 with the
  // cascade in service), as the 8259 does.
  int AcknowledgeNext() {
    const int line = primary.Pending();
    if (line >= 0 && line != kCascadeLine) return primary.Acknowledge(line);
    return AcknowledgeCascadeOrSpurious(line);
  }

  Pic8259 primary, secondary;

 private:
  static constexpr int kCascadeLine = 2;
  // AcknowledgeNext for the secondary's request or none on the primary (line -1).
  int AcknowledgeCascadeOrSpurious(int line);
  void RaiseSecondary(int line);
  void LowerSecondary(int line);
  // The secondary's interrupt output drives the primary's IRQ 2 input.
  void UpdateCascade();
};

}  // namespace pc
