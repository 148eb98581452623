// The virtual PC under the kit: memory, interrupts, I/O ports, clock and the idle point.
//
// One Machine holds the hardware of one program (tests build as many as they like); the
// free functions below act on the current machine, the way real-mode code acts on the one PC
// it runs on. Hardware interrupts are delivered at platform calls (port I/O, Intr, Idle)
// whenever the interrupt flag is set, in PIC priority order, so runs are repeatable.
#pragma once

#include <poll.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/pc/clock.h"
#include "platform/pc/pic.h"

namespace pc {

// A real-mode far address seg:off. For code it is the handle of one of the program's own
// handler entries (see EntryOf).
using FarPtr = uint32_t;
constexpr FarPtr Far(uint16_t seg, uint16_t off) {
  return (uint32_t(seg) << 16) | off;
}
constexpr uint16_t SegOf(FarPtr p) {
  return uint16_t(p >> 16);
}
constexpr uint16_t OffOf(FarPtr p) {
  return uint16_t(p);
}
constexpr uint32_t Linear(uint16_t seg, uint16_t off) {
  return ((uint32_t(seg) << 4) + off) & 0xFFFFF;
}

constexpr uint32_t kMemorySize = 0x100000;  // 1 MiB real-mode address space

// The processor registers an interrupt call passes and returns.
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
  uint16_t flags = 0;

  static constexpr uint16_t kCarry = 0x0001, kZero = 0x0040, kInterrupt = 0x0200;
  uint8_t ah() const { return uint8_t(ax >> 8); }
  uint8_t al() const { return uint8_t(ax); }
  uint8_t bh() const { return uint8_t(bx >> 8); }
  uint8_t bl() const { return uint8_t(bx); }
  uint8_t ch() const { return uint8_t(cx >> 8); }
  uint8_t cl() const { return uint8_t(cx); }
  uint8_t dh() const { return uint8_t(dx >> 8); }
  uint8_t dl() const { return uint8_t(dx); }
  void set_ah(uint8_t v) { ax = uint16_t((ax & 0x00FF) | (v << 8)); }
  void set_al(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = uint16_t((bx & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
  void set_ch(uint8_t v) { cx = uint16_t((cx & 0x00FF) | (v << 8)); }
  void set_cl(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }
  void set_dh(uint8_t v) { dx = uint16_t((dx & 0x00FF) | (v << 8)); }
  void set_dl(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }
  bool carry() const { return flags & kCarry; }
  void set_carry(bool on) { flags = on ? (flags | kCarry) : (flags & ~kCarry); }
  bool zero() const { return flags & kZero; }
  void set_zero(bool on) { flags = on ? (flags | kZero) : (flags & ~kZero); }
};

// An interrupt handler of the program's own code (BIOS, DOS, or the kit's).
using IntHandler = void (*)(Regs&);

// The far address of a handler entry; the same handler always gets the same address.
FarPtr EntryOf(IntHandler handler);
// Gives a handler the far address `at` as well (a driver whose callers look at the segment
// its entry lies in, as at a device header there).
void PlaceEntry(IntHandler handler, FarPtr at);
// The handler at a far address, or nullptr when nothing of the program's lives there.
IntHandler HandlerAt(FarPtr entry);

// A device answering a range of I/O port addresses.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t In(uint16_t port) = 0;
  virtual void Out(uint16_t port, uint8_t value) = 0;
};

// Something on the host side that the idle point waits for: descriptors and deadlines.
class IdleSource {
 public:
  virtual ~IdleSource() = default;
  // Adds the descriptors to wait on; may shorten the wait (microseconds of real time).
  virtual void PreparePoll(std::vector<pollfd>& fds, int64_t& timeoutUs) = 0;
  // Called after every poll with the entries this source added, in the same order.
  virtual void Service(std::span<const pollfd> fds) = 0;
};

// The display adapter the video BIOS answers as. Only an EGA or a VGA answers the EGA
// information request and loads fonts (an EGA's 350 scan lines give 43 rows with the 8x8
// font, a VGA's 400 give 50); only a VGA answers the display combination request.
enum class VideoAdapter : uint8_t { kVga, kEga, kCga, kMda };

class Machine {
 public:
  explicit Machine(std::unique_ptr<Clock> clock = nullptr);  // null: the host clock
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  uint8_t* Memory() { return memory_.data(); }
  Pic& Pics() { return pic_; }
  Clock& Time() { return *clock_; }
  void SetClock(std::unique_ptr<Clock> clock);

  // Places a device at [first, first + count). Later mappings cover earlier ones.
  void MapPorts(uint16_t first, uint16_t count, PortDevice* device);
  void UnmapPorts(PortDevice* device);
  PortDevice* DeviceAt(uint16_t port) const { return devices_[portMap_[port]]; }

  void AddIdleSource(IdleSource* source);
  void RemoveIdleSource(IdleSource* source);

  // Functions run at the end of a service point once armed, outside interrupt delivery
  // (pending host signals are acted on there). A hook must cope with being re-entered.
  void AddServiceHook(void (*hook)());
  // Whether a hardware interrupt's handler is running (it may have enabled interrupts).
  bool InInterrupt() const { return interruptDepth_ > 0; }
  // Whether the service hook now running was called at the idle point, where the program
  // waits, rather than at some other platform call.
  bool AtIdlePoint() const { return hookAtIdle_; }

  bool interruptFlag = true;
  uint16_t conventionalKb = 640;
  VideoAdapter videoAdapter = VideoAdapter::kVga;
  // Minimum real time between two non-blocking looks at the host from service points (the
  // service point's clock is coarse: in effect at least one kernel tick).
  int64_t servicePollUs = 1000;
  // The machine time before which the waiting program looks at nothing that changes but by
  // host input (see IdleDeadline); kNoIdleDeadline: it has said nothing.
  static constexpr int64_t kNoIdleDeadline = INT64_MIN;
  int64_t idleDeadlineUs = kNoIdleDeadline;

  // Internals used by the free functions below.
  // Port I/O comes here for every byte a driver moves: an access with nothing to look at,
  // deliver or run returns here.
  void Service() {
    if (!servicing_ && TimeToLook()) return ServicePoint(false, true);
    if ((interruptFlag && pic_.Interrupting()) || hooksArmed_) ServicePoint(false, false);
  }
  // Sleeps until host input, a writable line, the next clock tick (or the idle deadline) or
  // the machine time wakeLocalUs, whichever comes first.
  void Idle(int64_t wakeLocalUs = INT64_MAX);
  // Idles until `us` microseconds of machine time have passed (see WaitUs below).
  void WaitUs(int64_t us);
  void PollHost(int64_t timeoutUs);
  void ServiceClock(int64_t realUs);
  void DeliverInterrupts();
  // The BIOS's own timer handlers (int 08h, int 1Ch). While both vectors still point at them,
  // no program code runs on a tick: the timer's count is brought up to date whenever the tick
  // is taken, so an idle program need not be woken for every one.
  void SetBiosTimer(FarPtr timer, FarPtr userTick);
  // The first local microsecond at which the tick count has moved on `ticks` times from its
  // value at localUs.
  static int64_t NextTickLocalUs(int64_t localUs, int64_t ticks = 1);

 private:
  class PicPorts;
  // Whether this service point looks at the time: only on every few calls; on every call
  // while the last look found the next tick due already (a clock moved by hand, or one
  // running faster than the program looks at it). Each look sets how many calls until the
  // next (see ServicePoint).
  static constexpr unsigned kLookEvery = 64;
  bool TimeToLook() { return --lookIn_ == 0; }
  // The last look found the next tick due already.
  bool TickDueAtLastLook() const { return nextTickRealUs_ <= lastLookUs_; }
  // Whether no program code is on the timer: only the BIOS's handlers on int 08h and 1Ch.
  bool BiosAloneOnTimer() const;
  // Real microseconds the idle point sleeps when nothing else wakes it: until the machine time
  // wakeLocalUs at the latest.
  int64_t TimeToSleepUs(int64_t wakeLocalUs);
  // look: TimeToLook has said yes (asked by the caller; the service point asks when not).
  void ServicePoint(bool idle, bool look);
  void ServicePoint(bool idle) {
    if (TickDueAtLastLook()) lookIn_ = 1;
    ServicePoint(idle, !servicing_ && TimeToLook());
  }
  friend void ArmServiceHooks();
  static volatile sig_atomic_t hooksArmed_;  // set from signal handlers too
  std::vector<uint8_t> memory_;
  Pic pic_;
  std::unique_ptr<Clock> clock_;
  // Held in the machine itself, so that an access finds its device in two steps.
  std::array<uint8_t, 0x10000> portMap_{};  // index into devices_ per port address, 0: none
  std::array<PortDevice*, 256> devices_{};  // entry 0 stays null
  std::vector<IdleSource*> idleSources_;
  std::vector<void (*)()> serviceHooks_;
  std::vector<pollfd> pollFds_;
  std::unique_ptr<PicPorts> picPorts_;
  // Counts host descriptors found ready, sources' own wake-up times come and interrupts
  // delivered. An idle point sleeps only when nothing has happened since the previous one
  // began, so a program that idles twice in a row (int 15h, then int 2Fh) sees input that
  // arrived during the first at once.
  uint64_t events_ = 0;
  uint64_t idleMark_ = 0;
  uint32_t lastTick_ = 0xFFFFFFFF;
  FarPtr biosTimer_ = 0, biosUserTick_ = 0;
  // When the tick count may next change, in coarse real time. Set back to make the next
  // service point look, with lookIn_ = 1.
  int64_t nextTickRealUs_ = 0;
  int64_t lastPollUs_ = 0;
  int64_t lastLookUs_ = 0;  // the service point's last look at the time
  unsigned lookIn_ = 1;     // service points until the next look
  bool servicing_ = false;
  int interruptDepth_ = 0;  // hardware interrupt handlers running, one inside the other
  bool hookAtIdle_ = false;
  int64_t waitLateUs_ = 0;  // how far the last timed wait ran past its end, to be paid back
};

namespace detail {
inline Machine* current = nullptr;
}  // namespace detail

// The machine the program runs on. Exactly one is current at a time.
inline Machine& M() {
  return *detail::current;
}
inline bool HasMachine() {
  return detail::current != nullptr;
}
inline void SetMachine(Machine* machine) {
  detail::current = machine;
}

// Makes a machine current for a scope (tests), restoring the previous one after.
class MachineScope {
 public:
  explicit MachineScope(Machine& machine);
  ~MachineScope();

 private:
  Machine* previous_;
};

// Memory, by segment:offset. Accesses wrap at 1 MiB like the 8086.
inline uint8_t Peek8(uint16_t seg, uint16_t off) {
  return detail::current->Memory()[Linear(seg, off)];
}
uint16_t Peek16(uint16_t seg, uint16_t off);
uint32_t Peek32(uint16_t seg, uint16_t off);
inline void Poke8(uint16_t seg, uint16_t off, uint8_t value) {
  detail::current->Memory()[Linear(seg, off)] = value;
}
void Poke16(uint16_t seg, uint16_t off, uint16_t value);
void Poke32(uint16_t seg, uint16_t off, uint32_t value);

// I/O ports. An address with nothing there reads as an empty bus (0xFF).
inline uint8_t In8(uint16_t port) {
  Machine& m = M();
  m.Service();
  PortDevice* device = m.DeviceAt(port);
  return device ? device->In(port) : 0xFF;
}
inline void Out8(uint16_t port, uint8_t value) {
  Machine& m = M();
  m.Service();
  if (PortDevice* device = m.DeviceAt(port)) device->Out(port, value);
}

// The interrupt flag.
inline void Cli() {
  M().interruptFlag = false;
}
inline void Sti() {
  Machine& m = M();
  m.interruptFlag = true;
  if (m.Pics().Interrupting()) m.DeliverInterrupts();
}
inline bool InterruptsEnabled() {
  return M().interruptFlag;
}

// Disables interrupts for a scope and puts the flag back as it was (pushf/cli ... popf).
class InterruptGuard {
 public:
  InterruptGuard() : wasEnabled_(M().interruptFlag) { M().interruptFlag = false; }
  ~InterruptGuard() {
    if (wasEnabled_) Sti();
  }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  bool wasEnabled_;
};

// Interrupt vectors (the table at 0000:0000).
FarPtr GetIntVec(uint8_t vector);
void SetIntVec(uint8_t vector, FarPtr entry);
void SetIntVec(uint8_t vector, IntHandler handler);

// Issues a software interrupt through the vector table, as INT n does.
void Intr(uint8_t vector, Regs& regs);
// Calls the handler at a far address (chaining to a saved vector).
void CallFar(FarPtr entry, Regs& regs);

// A platform call's service point: the clock, the host, pending interrupts.
void Service();
// Has the service hooks run at the next service point (safe in a signal handler). The hooks
// are disarmed as they run: one that could not do its work yet arms them again.
void ArmServiceHooks();
// The idle point: sleeps until host input, a writable line or the next clock tick.
void Idle();
// The idle point for a wait shorter than a tick: wakes at the latest at the machine time
// localUs; returns at once when that time has come.
void IdleUntil(int64_t localUs);
// A wait that knows when it next looks at the time: within the scope, while no program code
// is on the timer (int 08h, 1Ch), the idle point sleeps across clock ticks until the machine
// time localUs, woken before only by host input, a writable line or a signal; the tick count
// is brought up to date when it wakes. A program handler on the timer is still woken for
// every tick. An inner scope's deadline holds within it; service hooks that run meanwhile
// (a signal that ends the program) drop it, as their waits are their own.
class IdleDeadline {
 public:
  explicit IdleDeadline(int64_t localUs) : machine_(M()), previous_(machine_.idleDeadlineUs) {
    machine_.idleDeadlineUs = localUs;
  }
  ~IdleDeadline() { machine_.idleDeadlineUs = previous_; }
  IdleDeadline(const IdleDeadline&) = delete;
  IdleDeadline& operator=(const IdleDeadline&) = delete;

 private:
  Machine& machine_;
  int64_t previous_;
};
// A timed wait: idles until `us` microseconds of machine time have passed, woken at that time
// rather than at the next tick, so lines and the console are served meanwhile. A wait that
// ended late is paid back by the next ones (up to a tick: more is a stall of the host, not a
// late wake-up), so a run of short waits lasts their sum. Time the clock is set back by does
// not count, and a clock that stands still ends the wait.
void WaitUs(int64_t us);

// Hooks run once, last first, when the program ends (console restore, screen dump).
void AtPowerOff(void (*hook)());
void PowerOff();

}  // namespace pc
