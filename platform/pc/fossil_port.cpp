// The resident FOSSIL driver's hardware side: the UART interrupt that fills the receive buffer
// and empties the transmit buffer, flow control, and taking a UART over and letting it go.
#include "platform/pc/fossil_port.h"

#include "platform/pc/uart16550.h"

namespace pc::fossil {

namespace {

using namespace uart;

constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint16_t kPic1 = 0x20, kPic2 = 0xA0;
constexpr int64_t kDrainLimitUs = 2'000'000;

// The vector each IRQ had before the driver hooked it, and how many active ports use it.
struct IrqHook {
  FarPtr saved = 0;
  int users = 0;
};
IrqHook irqHooks[16];

uint8_t VectorOf(int irq) {
  return irq < 8 ? uint8_t(0x08 + irq) : uint8_t(0x70 + irq - 8);
}

// The mask register of the controller that serves the IRQ, and the IRQ's bit in it.
uint16_t MaskPort(int irq) {
  return irq < 8 ? kPic1 + 1 : kPic2 + 1;
}
uint8_t MaskBit(int irq) {
  return uint8_t(1u << (irq & 7));
}

bool MaySend(Port& p) {
  if ((p.flow & kFlowXonTransmit) && p.xoffReceived) return false;
  if ((p.flow & kFlowRtsCts) && !(In8(uint16_t(p.base + kMsr)) & kMsrCts)) return false;
  return true;
}

// Above three quarters full the remote is held back; below a quarter it may go on.
size_t FullMark(const Port& p) {
  return p.rx.size() - p.rx.size() / 4;
}
size_t ResumeMark(const Port& p) {
  return p.rx.size() / 4;
}

void Store(Port& p, uint8_t c) {
  if (p.flow & kFlowXonTransmit) {
    if (c == kXoff) {
      p.xoffReceived = true;
      return;
    }
    if (c == kXon) {
      p.xoffReceived = false;
      Kick(p);
      return;
    }
  }
  if (p.rx.full()) {
    p.lost = true;
    return;
  }
  p.rx.Put(c);
  if (p.rx.count() < FullMark(p)) return;
  if ((p.flow & kFlowRtsCts) && !p.rtsHeld) {
    p.rtsHeld = true;
    SetModemControl(p, uint8_t(p.mcr & ~kMcrRts));
  }
  if ((p.flow & kFlowXonReceive) && !p.xoffSent) {
    p.xoffSent = true;
    p.flowChar = kXoff;
    Kick(p);
  }
}

void Receive(Port& p) {
  for (;;) {
    const uint8_t lsr = In8(uint16_t(p.base + kLsr));
    if (lsr & kLsrOe) p.lost = true;
    if (!(lsr & kLsrDr)) return;
    Store(p, In8(p.base));
  }
}

void Serve(Port& p) {
  for (;;) {
    const uint8_t iir = In8(uint16_t(p.base + kIir));
    if (iir & kIirNone) return;
    switch (iir & 0x0E) {
      case kIirLineStatus:
        if (In8(uint16_t(p.base + kLsr)) & kLsrOe) p.lost = true;
        break;
      case kIirRxData:
      case kIirTimeout:
        Receive(p);
        break;
      case kIirThre:
        Kick(p);
        break;
      case kIirModem:
        In8(uint16_t(p.base + kMsr));
        Kick(p);  // CTS may be back
        break;
    }
  }
}

// One entry serves every IRQ the driver hooked: it serves all its ports, so ports that share
// a line are served together.
void FossilIrq(Regs&) {
  bool secondary = false;
  for (Port& p : Ports()) {
    if (!p.active) continue;
    Serve(p);
    secondary = secondary || p.irq >= 8;
  }
  if (secondary) Out8(kPic2, kEndOfInterrupt);
  Out8(kPic1, kEndOfInterrupt);
}

void HookIrq(int irq) {
  IrqHook& hook = irqHooks[irq];
  if (hook.users++ > 0) return;
  hook.saved = GetIntVec(VectorOf(irq));
  SetIntVec(VectorOf(irq), FossilIrq);
  if (irq >= 8) Out8(kPic1 + 1, uint8_t(In8(kPic1 + 1) & ~MaskBit(2)));
  Out8(MaskPort(irq), uint8_t(In8(MaskPort(irq)) & ~MaskBit(irq)));
}

void UnhookIrq(int irq) {
  IrqHook& hook = irqHooks[irq];
  if (--hook.users > 0) return;
  Out8(MaskPort(irq), uint8_t(In8(MaskPort(irq)) | MaskBit(irq)));
  SetIntVec(VectorOf(irq), hook.saved);
}

}  // namespace

std::vector<Port>& Ports() {
  static std::vector<Port> ports;
  return ports;
}

void Reset() {
  Ports().clear();
  for (IrqHook& hook : irqHooks) hook = {};
}

void Activate(Port& p, size_t rxSize, size_t txSize) {
  InterruptGuard noInterrupts;
  p.rx.Reset(rxSize);
  p.tx.Reset(txSize);
  p.flow = 0;
  p.xoffReceived = p.xoffSent = p.rtsHeld = p.lost = false;
  p.flowChar = 0;
  Out8(uint16_t(p.base + kIer), 0);
  // The receive trigger at one character: input reaches the buffer as it comes.
  Out8(uint16_t(p.base + kFcr), kFcrEnable | kFcrClearRx | kFcrClearTx);
  p.fifo = (In8(uint16_t(p.base + kIir)) & kIirFifo) == kIirFifo;
  In8(uint16_t(p.base + kLsr));
  In8(p.base);
  In8(uint16_t(p.base + kMsr));
  HookIrq(p.irq);
  p.active = true;
  SetModemControl(p, kMcrDtr | kMcrRts | kMcrOut2);
  Out8(uint16_t(p.base + kIer), kIerRxData | kIerThre | kIerLineStatus | kIerModem);
}

void Deactivate(Port& p) {
  if (!p.active) return;
  const int64_t giveUpAt = M().Time().LocalUs() + kDrainLimitUs;
  const bool wasEnabled = InterruptsEnabled();
  Sti();
  while ((!p.tx.empty() || p.flowChar) && Carrier(p) && M().Time().LocalUs() < giveUpAt) {
    {
      InterruptGuard noInterrupts;
      Kick(p);
    }
    IdleUntil(giveUpAt);
  }
  InterruptGuard noInterrupts;
  Out8(uint16_t(p.base + kIer), 0);
  SetModemControl(p, uint8_t(p.mcr & ~kMcrOut2));
  p.active = false;
  UnhookIrq(p.irq);
  if (!wasEnabled) Cli();
}

void Kick(Port& p) {
  if (!(In8(uint16_t(p.base + kLsr)) & kLsrThre)) return;  // its interrupt comes when it has room
  int room = p.fifo ? kFifoSize : 1;
  if (p.flowChar) {
    Out8(p.base, p.flowChar);
    p.flowChar = 0;
    --room;
  }
  if (!MaySend(p)) return;
  for (; room > 0 && !p.tx.empty(); --room) Out8(p.base, p.tx.Take());
}

void InputTaken(Port& p) {
  if (p.rx.count() >= ResumeMark(p)) return;
  if (p.rtsHeld) {
    p.rtsHeld = false;
    SetModemControl(p, uint8_t(p.mcr | kMcrRts));
  }
  if (p.xoffSent) {
    p.xoffSent = false;
    p.flowChar = kXon;
    Kick(p);
  }
}

void SetModemControl(Port& p, uint8_t mcr) {
  p.mcr = mcr;
  Out8(uint16_t(p.base + kMcr), mcr);
}

bool Carrier(Port& p) {
  return In8(uint16_t(p.base + kMsr)) & kMsrDcd;
}

uint16_t Status(Port& p) {
  constexpr uint8_t kInput = 0x01, kLost = 0x02, kRoom = 0x20, kAllSent = 0x40;
  constexpr uint8_t kAlwaysSet = 0x08;
  // A look at the status also restarts output that flow control held, should the interrupt
  // that would have done it have been taken by this read of the modem status.
  const uint8_t msr = In8(uint16_t(p.base + kMsr));
  Kick(p);
  const uint8_t lsr = In8(uint16_t(p.base + kLsr));
  if (lsr & kLsrOe) p.lost = true;
  uint8_t line = 0;
  if (!p.rx.empty()) line |= kInput;
  if (p.lost) line |= kLost;
  p.lost = false;
  if (!p.tx.full()) line |= kRoom;
  if (p.tx.empty() && !p.flowChar && (lsr & kLsrTemt)) line |= kAllSent;
  const uint8_t modem = uint8_t((msr & 0xF0) | kAlwaysSet);
  return uint16_t((line << 8) | modem);
}

}  // namespace pc::fossil
