#include "platform/pc/machine.h"

#include <time.h>

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <stdexcept>

namespace pc {

using detail::current;

namespace {

// Handler entries live at F000:1000 onwards, 16 bytes apart, like stubs in a ROM.
constexpr uint16_t kEntrySeg = 0xF000, kEntryBase = 0x1000, kEntryStride = 16;
std::vector<IntHandler>& Entries() {
  static std::vector<IntHandler> entries;
  return entries;
}

// Real monotonic time as the kernel last stamped it: a few nanoseconds to read instead of
// tens, late by at most one kernel tick (a few milliseconds). Port I/O looks at the time on
// every access, so this is the clock of the service point; the idle point still looks at
// the machine's clock precisely.
int64_t CoarseRealUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return int64_t(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

// A timed wait runs late by the host's wake-up latency; lateness beyond a tick is a stall of
// the host (the machine suspended), which later waits should not be skipped for.
constexpr int64_t kLatePaidBackUs = kDayUs / kTicksPerDay;
// A clock that has not moved across idle points for this long stands still (a test's clock
// that no one moves): a wait on it ends rather than waiting for ever. One idle point without a
// move is no sign of it: after a tick the idle point only looks at the host before sleeping on.
constexpr int64_t kStandingClockUs = 20'000;
// The idle point looks at the clock and at every source at least this often, whatever the
// program waits for: a wake that a source fails to ask for (seen, rarely, as a hang-up or a
// key left unseen on a crowded machine) costs a second at most, at one wake-up a second.
constexpr int64_t kLongestSleepUs = 1'000'000;

std::vector<void (*)()>& PowerOffHooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}

}  // namespace

FarPtr EntryOf(IntHandler handler) {
  auto& entries = Entries();
  auto it = std::find(entries.begin(), entries.end(), handler);
  size_t index = size_t(it - entries.begin());
  if (it == entries.end()) entries.push_back(handler);
  return Far(kEntrySeg, uint16_t(kEntryBase + index * kEntryStride));
}

std::vector<std::pair<FarPtr, IntHandler>>& Placed() {
  static std::vector<std::pair<FarPtr, IntHandler>> placed;
  return placed;
}

namespace {

// The handlers last found at far addresses, by the address's entry slot: every interrupt,
// software or hardware, looks one up, and a program calls the same few again and again.
// Only found handlers are kept; placing an entry forgets them all.
struct FoundHandler {
  FarPtr entry = 0;
  IntHandler handler = nullptr;
};
std::array<FoundHandler, 64> foundHandlers;

FoundHandler& FoundSlot(FarPtr entry) {
  return foundHandlers[(entry / kEntryStride) % foundHandlers.size()];
}

IntHandler LookUpHandler(FarPtr entry) {
  for (const auto& [address, handler] : Placed()) {
    if (address == entry) return handler;
  }
  if (SegOf(entry) != kEntrySeg || OffOf(entry) < kEntryBase) return nullptr;
  uint16_t rel = uint16_t(OffOf(entry) - kEntryBase);
  if (rel % kEntryStride) return nullptr;
  size_t index = rel / kEntryStride;
  auto& entries = Entries();
  return index < entries.size() ? entries[index] : nullptr;
}

}  // namespace

void PlaceEntry(IntHandler handler, FarPtr at) {
  foundHandlers = {};
  for (auto& [address, h] : Placed()) {
    if (address == at) {
      h = handler;
      return;
    }
  }
  Placed().emplace_back(at, handler);
}

namespace {

// Kept out of HandlerAt, which nearly always finds the handler in its slot.
[[gnu::noinline]] IntHandler FindHandler(FarPtr entry, FoundHandler& slot) {
  IntHandler handler = LookUpHandler(entry);
  if (handler) slot = {entry, handler};
  return handler;
}

}  // namespace

IntHandler HandlerAt(FarPtr entry) {
  FoundHandler& slot = FoundSlot(entry);
  if (slot.handler && slot.entry == entry) return slot.handler;
  return FindHandler(entry, slot);
}

// The two interrupt controllers on the port bus.
class Machine::PicPorts : public PortDevice {
 public:
  explicit PicPorts(Pic& pic) : pic_(pic) {}
  uint8_t In(uint16_t port) override { return pic_.In(port); }
  void Out(uint16_t port, uint8_t value) override { pic_.Out(port, value); }

 private:
  Pic& pic_;
};

Machine::Machine(std::unique_ptr<Clock> clock)
    : memory_(kMemorySize, 0),
      clock_(clock ? std::move(clock) : std::make_unique<HostClock>()),
      picPorts_(std::make_unique<PicPorts>(pic_)) {
  MapPorts(0x20, 2, picPorts_.get());
  MapPorts(0xA0, 2, picPorts_.get());
}

Machine::~Machine() {
  if (current == this) current = nullptr;
}

void Machine::SetClock(std::unique_ptr<Clock> clock) {
  clock_ = std::move(clock);
  lastTick_ = 0xFFFFFFFF;
  nextTickRealUs_ = 0;
  lookIn_ = 1;
  waitLateUs_ = 0;
}

void Machine::MapPorts(uint16_t first, uint16_t count, PortDevice* device) {
  auto it = std::find(devices_.begin() + 1, devices_.end(), device);
  if (it == devices_.end()) it = std::find(devices_.begin() + 1, devices_.end(), nullptr);
  if (it == devices_.end()) throw std::length_error("more than 255 devices on the port bus");
  *it = device;
  const uint8_t index = uint8_t(it - devices_.begin());
  for (uint32_t port = first; port < uint32_t(first) + count && port < 0x10000; ++port) {
    portMap_[port] = index;
  }
}

void Machine::UnmapPorts(PortDevice* device) {
  auto it = std::find(devices_.begin() + 1, devices_.end(), device);
  if (it == devices_.end()) return;
  const uint8_t index = uint8_t(it - devices_.begin());
  std::replace(portMap_.begin(), portMap_.end(), index, uint8_t(0));
  *it = nullptr;
}

void Machine::AddIdleSource(IdleSource* source) {
  idleSources_.push_back(source);
}

void Machine::RemoveIdleSource(IdleSource* source) {
  idleSources_.erase(std::remove(idleSources_.begin(), idleSources_.end(), source),
                     idleSources_.end());
}

void Machine::AddServiceHook(void (*hook)()) {
  serviceHooks_.push_back(hook);
}

volatile sig_atomic_t Machine::hooksArmed_ = 0;

void Machine::ServicePoint(bool idle, bool look) {
  if (look) {
    servicing_ = true;
    int64_t real = CoarseRealUs();
    lastLookUs_ = real;
    ServiceClock(real);
    lookIn_ = TickDueAtLastLook() ? 1 : kLookEvery;
    if (!idleSources_.empty() && real - lastPollUs_ >= servicePollUs) PollHost(0);
    servicing_ = false;
  }
  // Every request, the secondary's too, shows at the primary's output.
  if (pic_.Interrupting()) DeliverInterrupts();
  if (!hooksArmed_) return;
  hooksArmed_ = 0;
  idleDeadlineUs = kNoIdleDeadline;  // what a hook waits for (the program's end) is its own
  // Set for every hook: one that ends the program never comes back to clear it.
  for (size_t i = 0; i < serviceHooks_.size(); ++i) {
    hookAtIdle_ = idle;
    serviceHooks_[i]();
  }
  hookAtIdle_ = false;
}

void Machine::Idle(int64_t wakeLocalUs) {
  // The coarse time of the service point may not have seen a tick that is due: look at the
  // clock before deciding how long to sleep, and again after.
  nextTickRealUs_ = INT64_MIN;
  ServicePoint(true);  // whatever was pending has been delivered now
  bool quiet = events_ == idleMark_;
  idleMark_ = events_;
  servicing_ = true;
  PollHost(quiet ? TimeToSleepUs(wakeLocalUs) : 0);
  servicing_ = false;
  clock_->OnIdle();
  nextTickRealUs_ = INT64_MIN;
  ServicePoint(true);
}

void Machine::WaitUs(int64_t us) {
  if (us <= 0) return;
  int64_t left = us - waitLateUs_;
  int64_t last = clock_->LocalUs(), movedAt = RealUs();
  int stillIdles = 0;
  while (left > 0) {
    Idle(last + left);
    const int64_t now = clock_->LocalUs();
    if (now != last) {
      left -= std::max<int64_t>(0, now - last);
      last = now;
      movedAt = RealUs();
      stillIdles = 0;
    } else if (++stillIdles > 1 && RealUs() - movedAt > kStandingClockUs) {
      left = 0;
    }
  }
  waitLateUs_ = std::min(-left, kLatePaidBackUs);
}

void Machine::ServiceClock(int64_t real) {
  // Port I/O comes here for every byte a driver moves: look at the clock only once the next
  // tick is due in (coarse) real time.
  if (real < nextTickRealUs_) return;
  int64_t now = clock_->LocalUs();
  uint32_t tick = TicksOf(now);
  // Rounded down: a clock that a test moves by hand (rate 1e9) is looked at every time.
  nextTickRealUs_ = real + int64_t(double(NextTickLocalUs(now) - now) / clock_->Rate());
  if (tick == lastTick_) return;
  lastTick_ = tick;
  // The timer's output rises at each tick and stays up until the next, so the request holds
  // until the processor takes it.
  pic_.LowerIrq(0);
  pic_.RaiseIrq(0);
}

int64_t Machine::NextTickLocalUs(int64_t now, int64_t ticks) {
  int64_t dayStart = now - (now % kDayUs + kDayUs) % kDayUs;
  int64_t tick = TicksOf(now);
  return dayStart + ((tick + ticks) * kDayUs + kTicksPerDay - 1) / kTicksPerDay;
}

void Machine::SetBiosTimer(FarPtr timer, FarPtr userTick) {
  biosTimer_ = timer;
  biosUserTick_ = userTick;
}

bool Machine::BiosAloneOnTimer() const {
  constexpr uint16_t kTimerVector = 0x08 * 4, kUserTickVector = 0x1C * 4;
  auto vector = [&](uint16_t at) {
    return Far(uint16_t(memory_[at + 2] | (memory_[at + 3] << 8)),
               uint16_t(memory_[at] | (memory_[at + 1] << 8)));
  };
  return biosTimer_ && vector(kTimerVector) == biosTimer_ &&
         vector(kUserTickVector) == biosUserTick_;
}

// A program that idles looks at the time when it wakes. With only the BIOS on the timer, it
// sleeps until the deadline it has set; without one, a wake on every second tick keeps the
// count's steps within a tick of the clock at a fraction of the wake-ups. A program handler on
// the timer is woken for every tick.
int64_t Machine::TimeToSleepUs(int64_t wakeLocalUs) {
  const int64_t now = clock_->LocalUs();
  int64_t until = idleDeadlineUs;
  if (!BiosAloneOnTimer()) {
    until = NextTickLocalUs(now);
  } else if (idleDeadlineUs == kNoIdleDeadline) {
    until = NextTickLocalUs(now, 2);
  }
  const double real = double(std::min(until, wakeLocalUs) - now) / clock_->Rate();
  return std::clamp<int64_t>(int64_t(std::ceil(real)), 0, kLongestSleepUs);
}

void Machine::PollHost(int64_t timeoutUs) {
  pollFds_.clear();
  std::vector<size_t> counts(idleSources_.size());
  const int64_t askedUs = std::max<int64_t>(timeoutUs, 0);
  for (size_t i = 0; i < idleSources_.size(); ++i) {
    size_t before = pollFds_.size();
    idleSources_[i]->PreparePoll(pollFds_, timeoutUs);
    counts[i] = pollFds_.size() - before;
  }
  timeoutUs = std::max<int64_t>(timeoutUs, 0);
  timespec ts{time_t(timeoutUs / 1'000'000), long(timeoutUs % 1'000'000) * 1000};
  int ready = ppoll(pollFds_.data(), pollFds_.size(), &ts, nullptr);
  if (ready < 0) {
    for (auto& fd : pollFds_) fd.revents = 0;  // EINTR: a signal; serve nothing this round
  } else if (ready > 0 || timeoutUs < askedUs) {
    // A source that cut the wait short has work when its time comes (a key held for the rest
    // of its sequence, a character due): news for the program, as a ready descriptor is.
    ++events_;
  }
  lastPollUs_ = CoarseRealUs();
  // A source may add or remove sources while served: walk a copy.
  std::vector<IdleSource*> sources = idleSources_;
  std::vector<pollfd> fds = pollFds_;
  size_t at = 0;
  for (size_t i = 0; i < sources.size(); ++i) {
    sources[i]->Service(std::span<const pollfd>(fds.data() + at, counts[i]));
    at += counts[i];
  }
}

void Machine::DeliverInterrupts() {
  while (interruptFlag && pic_.Interrupting()) {
    int vector = pic_.AcknowledgeNext();
    if (vector < 0) return;
    // The processor enters a hardware interrupt with interrupts disabled; IRET restores them.
    ++events_;
    interruptFlag = false;
    ++interruptDepth_;
    Regs regs;
    CallFar(GetIntVec(uint8_t(vector)), regs);
    --interruptDepth_;
    interruptFlag = true;
  }
}

MachineScope::MachineScope(Machine& machine) : previous_(current) {
  current = &machine;
}
MachineScope::~MachineScope() {
  current = previous_;
}

uint16_t Peek16(uint16_t seg, uint16_t off) {
  return uint16_t(Peek8(seg, off) | (Peek8(seg, uint16_t(off + 1)) << 8));
}

uint32_t Peek32(uint16_t seg, uint16_t off) {
  return Peek16(seg, off) | (uint32_t(Peek16(seg, uint16_t(off + 2))) << 16);
}

void Poke16(uint16_t seg, uint16_t off, uint16_t value) {
  Poke8(seg, off, uint8_t(value));
  Poke8(seg, uint16_t(off + 1), uint8_t(value >> 8));
}

void Poke32(uint16_t seg, uint16_t off, uint32_t value) {
  Poke16(seg, off, uint16_t(value));
  Poke16(seg, uint16_t(off + 2), uint16_t(value >> 16));
}

FarPtr GetIntVec(uint8_t vector) {
  const uint8_t* at = current->Memory() + vector * 4;  // the table never wraps
  return Far(uint16_t(at[2] | (at[3] << 8)), uint16_t(at[0] | (at[1] << 8)));
}

void SetIntVec(uint8_t vector, FarPtr entry) {
  uint16_t at = uint16_t(vector * 4);
  Poke16(0, at, OffOf(entry));
  Poke16(0, uint16_t(at + 2), SegOf(entry));
}

void SetIntVec(uint8_t vector, IntHandler handler) {
  SetIntVec(vector, EntryOf(handler));
}

void Intr(uint8_t vector, Regs& regs) {
  current->Service();
  CallFar(GetIntVec(vector), regs);
}

void CallFar(FarPtr entry, Regs& regs) {
  if (IntHandler handler = HandlerAt(entry)) handler(regs);
}

void Service() {
  current->Service();
}
void ArmServiceHooks() {
  Machine::hooksArmed_ = 1;
}
void Idle() {
  current->Idle();
}

void IdleUntil(int64_t localUs) {
  if (current->Time().LocalUs() < localUs) current->Idle(localUs);
}

void WaitUs(int64_t us) {
  current->WaitUs(us);
}

void AtPowerOff(void (*hook)()) {
  PowerOffHooks().push_back(hook);
}

void PowerOff() {
  auto& hooks = PowerOffHooks();
  while (!hooks.empty()) {
    auto hook = hooks.back();
    hooks.pop_back();
    hook();
  }
}

}  // namespace pc
