// The resident FOSSIL driver's int 14h functions and its installation.
#include "platform/pc/fossil.h"

#include <algorithm>
#include <string_view>

#include "platform/pc/bda.h"
#include "platform/pc/fossil_port.h"
#include "platform/pc/uart16550.h"

namespace pc {

namespace {

using fossil::Port;
using namespace uart;

constexpr uint16_t kSignature = 0x1954;
constexpr uint8_t kHighestFunction = 0x1B, kSpecVersion = 5, kRevision = 1;
constexpr uint16_t kNothing = 0xFFFF;  // 02h and 0Ch: no character
// The driver's name lives where its code does, in an option ROM.
constexpr uint16_t kRomSeg = 0xC800;
constexpr std::string_view kIdent = "Resident FOSSIL of the virtual PC, revision 5";

// Speeds by the code in bits 7-5 of the line byte.
constexpr uint32_t kSpeeds[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};
constexpr uint32_t kUartClock = 115200;  // divisor 1

struct Resident {
  Machine* machine = nullptr;  // the machine it is resident on; null: not installed
  FossilSettings settings;
  FarPtr previousInt14 = 0;
} resident;

Port* Served(uint16_t portNumber) {
  auto& ports = fossil::Ports();
  if (portNumber >= ports.size() || ports[portNumber].base == 0) return nullptr;
  return &ports[portNumber];
}

// The code of the fastest listed speed the line does not exceed: a line faster than the list
// goes reports its top, 38400.
uint8_t SpeedCode(uint16_t divisor) {
  const uint32_t speed = divisor ? kUartClock / divisor : kUartClock;
  uint8_t best = 2;  // 300: the slowest
  for (uint8_t code = 0; code < 8; ++code)
    if (kSpeeds[code] <= speed && kSpeeds[code] > kSpeeds[best]) best = code;
  return best;
}

// The line as the 00h byte codes it: speed, parity, stop bits, word length.
uint8_t LineByte(Port& p) {
  const uint8_t lcr = In8(uint16_t(p.base + kLcr));
  Out8(uint16_t(p.base + kLcr), uint8_t(lcr | kLcrDlab));
  const uint16_t divisor = uint16_t(In8(p.base) | (In8(uint16_t(p.base + 1)) << 8));
  Out8(uint16_t(p.base + kLcr), lcr);
  uint8_t parity = 0;
  if (lcr & kLcrParity) parity = (lcr & 0x10) ? 3 : 1;
  return uint8_t((SpeedCode(divisor) << 5) | (parity << 3) | (lcr & (kLcrStop2 | kLcrWordLength)));
}

void SetLine(Port& p, uint8_t line) {
  const uint16_t divisor = uint16_t(kUartClock / kSpeeds[line >> 5]);
  const uint8_t parity = (line >> 3) & 3;  // 1 odd, 3 even, else none
  uint8_t lcr = line & (kLcrStop2 | kLcrWordLength);
  if (parity == 1) lcr |= kLcrParity;
  if (parity == 3) lcr |= kLcrParity | 0x10;
  Out8(uint16_t(p.base + kLcr), uint8_t(lcr | kLcrDlab));
  Out8(p.base, uint8_t(divisor));
  Out8(uint16_t(p.base + 1), uint8_t(divisor >> 8));
  Out8(uint16_t(p.base + kLcr), lcr);
}

// The waits of 01h and 02h let interrupts in while the machine idles.
void IdleWithInterrupts() {
  Sti();
  Idle();
  Cli();
}

uint32_t TicksSince(uint32_t start) {
  return (bda::TickCount() + kTicksPerDay - start) % kTicksPerDay;
}

void Initialize(Port& p, Regs& r) {
  if (!p.active) {
    fossil::Activate(p, resident.settings.rxSize, resident.settings.txSize);
  } else {
    InterruptGuard noInterrupts;
    fossil::SetModemControl(p, uint8_t(p.mcr | kMcrDtr));
  }
  r.ax = kSignature;
  r.set_bl(kHighestFunction);
  r.set_bh(kSpecVersion);
}

// Waits for room while there is a call to send to; without one the character goes nowhere.
void SendWithWait(Port& p, Regs& r) {
  while (p.tx.full() && fossil::Carrier(p)) IdleWithInterrupts();
  if (!p.tx.full()) {
    p.tx.Put(r.al());
    fossil::Kick(p);
  }
  r.ax = fossil::Status(p);
}

void ReceiveWithWait(Port& p, Regs& r) {
  const uint32_t start = bda::TickCount();
  while (p.rx.empty()) {
    if (TicksSince(start) >= resident.settings.receiveWaitTicks) {
      r.ax = kNothing;
      return;
    }
    IdleWithInterrupts();
  }
  r.ax = p.rx.Take();
  fossil::InputTaken(p);
}

void SendWithoutWait(Port& p, Regs& r) {
  if (p.tx.full()) {
    r.ax = 0;
    return;
  }
  p.tx.Put(r.al());
  fossil::Kick(p);
  r.ax = 1;
}

void SetFlowControl(Port& p, uint8_t bits) {
  using namespace fossil;
  p.flow = bits & (kFlowXonTransmit | kFlowRtsCts | kFlowXonReceive);
  if (!(p.flow & kFlowRtsCts) && p.rtsHeld) {
    p.rtsHeld = false;
    SetModemControl(p, uint8_t(p.mcr | kMcrRts));
  }
  if (!(p.flow & kFlowXonTransmit)) p.xoffReceived = false;
  if (!(p.flow & kFlowXonReceive) && p.xoffSent) {
    p.xoffSent = false;
    p.flowChar = kXon;
  }
  Kick(p);
}

void Information(Port& p, Regs& r) {
  namespace info = fossil_info;
  uint8_t block[info::kBlockSize] = {};
  auto word = [&](uint16_t at, uint32_t value) {
    block[at] = uint8_t(value);
    block[at + 1] = uint8_t(value >> 8);
  };
  word(info::kSize, info::kBlockSize);
  block[info::kSpecVersion] = kSpecVersion;
  block[info::kRevision] = kRevision;
  word(info::kIdent, 0);
  word(info::kIdent + 2, kRomSeg);
  word(info::kRxSize, uint32_t(p.rx.size()));
  word(info::kRxFree, uint32_t(p.rx.free()));
  word(info::kTxSize, uint32_t(p.tx.size()));
  word(info::kTxFree, uint32_t(p.tx.free()));
  block[info::kScreenWidth] = uint8_t(bda::Word(bda::kVideoColumns));
  block[info::kScreenHeight] = uint8_t(bda::Byte(bda::kVideoRows) + 1);
  block[info::kSpeed] = LineByte(p);
  const uint16_t count = std::min<uint16_t>(r.cx, info::kBlockSize);
  for (uint16_t i = 0; i < count; ++i) Poke8(r.es, uint16_t(r.di + i), block[i]);
  r.ax = count;
}

void Dispatch(Port& p, Regs& r) {
  InterruptGuard noInterrupts;
  switch (r.ah()) {
    case 0x00:
      SetLine(p, r.al());
      r.ax = fossil::Status(p);
      break;
    case 0x01:
      SendWithWait(p, r);
      break;
    case 0x02:
      ReceiveWithWait(p, r);
      break;
    case 0x03:
      r.ax = fossil::Status(p);
      break;
    case 0x06:
      fossil::SetModemControl(p,
                              (r.al() & 1) ? uint8_t(p.mcr | kMcrDtr) : uint8_t(p.mcr & ~kMcrDtr));
      break;
    case 0x09:
      p.tx.Clear();
      break;
    case 0x0A:
      p.rx.Clear();
      fossil::InputTaken(p);
      break;
    case 0x0B:
      SendWithoutWait(p, r);
      break;
    case 0x0C:
      r.ax = p.rx.empty() ? kNothing : p.rx.front();
      break;
    case 0x0F:
      SetFlowControl(p, r.al());
      break;
    case 0x1B:
      Information(p, r);
      break;
    default:  // a function this driver does not have changes nothing
      break;
  }
}

void WriteIdent() {
  for (size_t i = 0; i < kIdent.size(); ++i) Poke8(kRomSeg, uint16_t(i), uint8_t(kIdent[i]));
  Poke8(kRomSeg, uint16_t(kIdent.size()), 0);
}

}  // namespace

void FossilInt14(Regs& r) {
  Port* p = Served(r.dx);
  if (p == nullptr || (!p->active && r.ah() != 0x04)) {
    CallFar(resident.previousInt14, r);
    return;
  }
  switch (r.ah()) {
    case 0x04:
      Initialize(*p, r);
      break;
    case 0x05:
      fossil::Deactivate(*p);
      break;
    default:
      Dispatch(*p, r);
      break;
  }
}

void InstallResidentFossil(const std::vector<FossilPortWiring>& ports,
                           const FossilSettings& settings) {
  RemoveResidentFossil();
  for (const FossilPortWiring& wiring : ports) {
    fossil::Port port;
    port.base = wiring.base;
    port.irq = wiring.irq;
    fossil::Ports().push_back(std::move(port));
  }
  resident.machine = &M();
  resident.settings = settings;
  resident.previousInt14 = GetIntVec(0x14);
  SetIntVec(0x14, FossilInt14);
  WriteIdent();
  static bool hooked = false;
  if (!hooked) {
    AtPowerOff(RemoveResidentFossil);  // a resident driver sends what it holds
    hooked = true;
  }
}

void RemoveResidentFossil() {
  if (resident.machine == nullptr) return;
  if (HasMachine() && &M() == resident.machine) {
    for (Port& p : fossil::Ports()) fossil::Deactivate(p);
    SetIntVec(0x14, resident.previousInt14);
  }
  fossil::Reset();
  resident.machine = nullptr;
}

}  // namespace pc
