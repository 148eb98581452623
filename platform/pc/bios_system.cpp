// BIOS services that are not tied to a device: the clock tick, the time of day, equipment and
// memory size, system services (int 15h) and the multiplex interrupt (int 2Fh).
#include "platform/pc/bda.h"
#include "platform/pc/bios.h"

namespace pc {

namespace {

constexpr uint16_t kRomSeg = 0xF000;
constexpr uint16_t kModelByte = 0xFFFE;
constexpr uint16_t kConfigTable = 0xE6F5;  // where AT BIOSes keep the int 15h C0h table
constexpr uint8_t kModelAt = 0xFC, kSubmodelAt = 0x01, kSubmodelPs2Model50 = 0x04;

bool ps2 = false;

void WriteConfigTable() {
  // Length word, model, submodel, BIOS revision, feature byte 1 (bit 1 micro channel,
  // bit 5 real-time clock, bit 6 second 8259).
  const uint8_t table[] = {
      8, 0, kModelAt, ps2 ? kSubmodelPs2Model50 : kSubmodelAt, 0, uint8_t(ps2 ? 0x62 : 0x60), 0,
      0, 0, 0};
  for (uint16_t i = 0; i < sizeof table; ++i) Poke8(kRomSeg, uint16_t(kConfigTable + i), table[i]);
  Poke8(kRomSeg, kModelByte, kModelAt);
}

void EndOfInterrupt(int irq) {
  if (irq >= 8) Out8(0xA0, 0x20);
  Out8(0x20, 0x20);
}

// Int 08h: the timer. The count follows the machine's clock, so no tick is ever lost.
void TimerTick(Regs&) {
  uint32_t before = bda::TickCount();
  uint32_t now = TicksOf(M().Time().LocalUs());
  if (now < before) bda::SetByte(bda::kMidnight, 1);
  bda::SetDword(bda::kTickCount, now);
  Regs user;
  Intr(0x1C, user);
  EndOfInterrupt(0);
}

void Iret(Regs&) {}

template <int Irq>
void UnclaimedIrq(Regs&) {
  EndOfInterrupt(Irq);
}

// Int 1Ah: time of day.
void TimeOfDay(Regs& r) {
  switch (r.ah()) {
    case 0x00: {
      uint32_t count = bda::TickCount();
      r.cx = uint16_t(count >> 16);
      r.dx = uint16_t(count);
      r.set_al(bda::Byte(bda::kMidnight));
      bda::SetByte(bda::kMidnight, 0);
      break;
    }
    case 0x01:
      bda::SetDword(bda::kTickCount, (uint32_t(r.cx) << 16) | r.dx);
      break;
    default:
      r.set_carry(true);
  }
}

void Equipment(Regs& r) {
  r.ax = bda::Word(bda::kEquipment);
}
void MemorySize(Regs& r) {
  r.ax = bda::Word(bda::kMemoryKb);
}

// Int 15h: system services.
void SystemServices(Regs& r) {
  if (r.ax == 0x1000) {  // give up the time slice
    Idle();
    return;
  }
  switch (r.ah()) {
    case 0xC0:
      r.es = kRomSeg;
      r.bx = kConfigTable;
      r.set_ah(0);
      r.set_carry(false);
      return;
    case 0x86:
      WaitUs((int64_t(r.cx) << 16) | r.dx);
      r.set_carry(false);
      return;
    default:
      r.set_ah(0x86);  // function not supported
      r.set_carry(true);
  }
}

// Int 2Fh: the multiplex interrupt. AX=1680h releases the time slice (AL=0: done).
void Multiplex(Regs& r) {
  if (r.ax == 0x1680) {
    Idle();
    r.set_al(0);
  }
}

}  // namespace

void SetPs2Machine(bool on) {
  ps2 = on;
  if (HasMachine()) WriteConfigTable();
}

void InstallSystemBios(Machine& machine) {
  MachineScope scope(machine);
  for (int v = 0; v < 256; ++v) SetIntVec(uint8_t(v), Iret);
  SetIntVec(0x08, TimerTick);
  SetIntVec(0x09, UnclaimedIrq<1>);
  SetIntVec(0x0A, UnclaimedIrq<2>);
  SetIntVec(0x0B, UnclaimedIrq<3>);
  SetIntVec(0x0C, UnclaimedIrq<4>);
  SetIntVec(0x0D, UnclaimedIrq<5>);
  SetIntVec(0x0E, UnclaimedIrq<6>);
  SetIntVec(0x0F, UnclaimedIrq<7>);
  SetIntVec(0x70, UnclaimedIrq<8>);
  SetIntVec(0x71, UnclaimedIrq<9>);
  SetIntVec(0x72, UnclaimedIrq<10>);
  SetIntVec(0x73, UnclaimedIrq<11>);
  SetIntVec(0x74, UnclaimedIrq<12>);
  SetIntVec(0x75, UnclaimedIrq<13>);
  SetIntVec(0x76, UnclaimedIrq<14>);
  SetIntVec(0x77, UnclaimedIrq<15>);
  SetIntVec(0x11, Equipment);
  SetIntVec(0x12, MemorySize);
  SetIntVec(0x15, SystemServices);
  SetIntVec(0x1A, TimeOfDay);
  SetIntVec(0x2F, Multiplex);
  machine.SetBiosTimer(EntryOf(TimerTick), EntryOf(Iret));

  // The controllers as the BIOS leaves them: vectors 08h and 70h, only the timer, the
  // keyboard and the cascade unmasked.
  machine.Pics().primary.vectorBase_ = 0x08;
  machine.Pics().secondary.vectorBase_ = 0x70;
  machine.Pics().primary.imr = 0xF8;
  machine.Pics().secondary.imr = 0xFF;

  bda::SetWord(bda::kMemoryKb, machine.conventionalKb);
  bda::SetWord(bda::kEquipment, 0x0020);  // 80x25 colour video; ports added when wired
  bda::SetDword(bda::kTickCount, TicksOf(machine.Time().LocalUs()));
  WriteConfigTable();
}

}  // namespace pc
