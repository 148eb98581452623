#include "platform/pc/pic.h"

namespace pc {

namespace {
constexpr uint8_t kIcw1 = 0x10, kIcw1NeedsIcw4 = 0x01, kIcw1Single = 0x02;
constexpr uint8_t kOcw3 = 0x08, kOcw3ReadRegister = 0x02, kOcw3ReadIsr = 0x01;
constexpr uint8_t kEoiNonSpecific = 0x20, kEoiSpecific = 0x60;
}  // namespace

uint8_t Pic8259::Read(uint8_t a0) {
  if (a0) return imr;
  return readIsr_ ? isr : irr;
}

void Pic8259::Write(uint8_t a0, uint8_t value) {
  if (!a0) {
    if (value & kIcw1) {
      // ICW1 starts initialisation: mask cleared, nothing requested or in service.
      imr = 0;
      // The line levels are kept, so a line still high here must fall and rise again before it
      // requests anything.
      irr = 0;
      isr = 0;
      readIsr_ = false;
      withdrawn_ = false;
      icw4Needed_ = value & kIcw1NeedsIcw4;
      single_ = value & kIcw1Single;
      init_ = Init::kIcw2;
    } else if (value & kOcw3) {
      if (value & kOcw3ReadRegister) readIsr_ = value & kOcw3ReadIsr;
    } else {
      EndOfInterrupt(value);
    }
    return;
  }
  switch (init_) {
    case Init::kIcw2:
      vectorBase_ = value & 0xF8;
      // With 0x11 as ICW1, the next three writes to the odd port are ICW2, ICW3 and ICW4; only the
      // one after them sets the mask.
      init_ = single_ ? (icw4Needed_ ? Init::kIcw4 : Init::kReady) : Init::kIcw3;
      break;
    case Init::kIcw3:
      init_ = icw4Needed_ ? Init::kIcw4 : Init::kReady;
      break;
    case Init::kIcw4:
      // 8086 mode, normal end of interrupt. Automatic EOI and buffered modes are not
      // modelled: the BIOS never sets them and the kit sends its own EOIs.
      init_ = Init::kReady;
      break;
    case Init::kReady:
      imr = value;  // OCW1
      break;
  }
}

void Pic8259::EndOfInterrupt(uint8_t ocw2) {
  if ((ocw2 & 0xE0) == kEoiSpecific) {
    isr &= uint8_t(~(1u << (ocw2 & 7)));
  } else if ((ocw2 & 0xE0) == kEoiNonSpecific) {
    isr &= uint8_t(isr - 1);  // the highest priority in service: the lowest bit set
  }
  // Rotation commands are not modelled: fixed priority, IRQ 0 highest.
}

void Pic8259::Withdraw(uint8_t bit) {
  const bool signalled = Pending() >= 0;
  irr &= uint8_t(~bit);
  if (signalled && Pending() < 0) withdrawn_ = true;
}

uint8_t Pic8259::AcknowledgeSpurious() {
  withdrawn_ = false;
  return uint8_t(vectorBase_ + 7);
}

uint8_t Pic::In(uint16_t port) {
  return port >= 0xA0 ? secondary.Read(port & 1) : primary.Read(port & 1);
}

void Pic::Out(uint16_t port, uint8_t value) {
  if (port >= 0xA0) {
    secondary.Write(port & 1, value);
    UpdateCascade();  // only the secondary drives the cascade line
  } else {
    primary.Write(port & 1, value);
  }
}

void Pic::RaiseSecondary(int line) {
  secondary.Raise(line);
  UpdateCascade();
}

void Pic::LowerSecondary(int line) {
  secondary.Lower(line);
  UpdateCascade();
}

void Pic::UpdateCascade() {
  if (secondary.Interrupting()) {
    primary.Raise(kCascadeLine);
  } else {
    primary.Lower(kCascadeLine);
  }
}

int Pic::AcknowledgeCascadeOrSpurious(int line) {
  if (line < 0) return primary.Interrupting() ? primary.AcknowledgeSpurious() : -1;
  primary.Acknowledge(kCascadeLine);
  int second = secondary.Pending();
  int vector = second >= 0 ? secondary.Acknowledge(second) : secondary.AcknowledgeSpurious();
  UpdateCascade();
  return vector;
}

}  // namespace pc
