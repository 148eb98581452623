#include "platform/pc/machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/pc/bda.h"
#include "platform/pc/bios.h"
#include "platform/pc/speaker.h"

namespace pc {
namespace {

constexpr int64_t kSecondUs = 1'000'000;

int64_t At(int year, int month, int day, int hour, int minute, int second) {
  int64_t us = 0;
  EXPECT_TRUE(MakeLocalUs(year, month, day, hour, minute, second, us));
  return us;
}

struct MachineFixture : ::testing::Test {
  ManualClock* clock = new ManualClock(At(2026, 12, 22, 12, 0, 0));
  Machine machine{std::unique_ptr<Clock>(clock)};
  MachineScope scope{machine};
  void SetUp() override { InstallSystemBios(machine); }
};

// A device that records what happens on its ports and can raise an IRQ.
struct Recorder : PortDevice {
  std::vector<std::string> log;
  uint8_t In(uint16_t port) override {
    log.push_back("in " + std::to_string(port));
    return 0x42;
  }
  void Out(uint16_t port, uint8_t value) override {
    log.push_back("out " + std::to_string(port) + "=" + std::to_string(value));
  }
};

std::vector<std::string> events;
void Irq4Handler(Regs&) {
  events.push_back("irq4 if=" + std::to_string(InterruptsEnabled()));
  Out8(0x20, 0x20);
}
void Irq3Handler(Regs&) {
  events.push_back("irq3");
  Out8(0x20, 0x20);
}
void Irq7Handler(Regs&) {
  events.push_back("irq7");  // spurious: nothing in service, no end of interrupt
}

TEST_F(MachineFixture, EmptyBusReadsFFAndDevicesAnswerTheirRange) {
  Recorder device;
  machine.MapPorts(0x3F8, 8, &device);
  EXPECT_EQ(In8(0x2F8), 0xFF);
  EXPECT_EQ(In8(0x3FD), 0x42);
  Out8(0x3F8, 7);
  Out8(0x400, 1);  // nothing there: ignored
  EXPECT_EQ(device.log, (std::vector<std::string>{"in 1021", "out 1016=7"}));
  machine.UnmapPorts(&device);
  EXPECT_EQ(In8(0x3FD), 0xFF);
}

TEST_F(MachineFixture, InterruptsArriveAtPlatformCallsOnlyWhenEnabled) {
  events.clear();
  SetIntVec(0x0C, Irq4Handler);
  SetIntVec(0x0B, Irq3Handler);
  Out8(0x21, 0x00);  // unmask everything
  {
    InterruptGuard guard;
    machine.Pics().RaiseIrq(3);
    machine.Pics().RaiseIrq(4);
    In8(0x60);
    EXPECT_TRUE(events.empty());
    {
      InterruptGuard nested;  // nesting keeps them off
    }
    In8(0x60);
    EXPECT_TRUE(events.empty());
  }
  // Leaving the guard delivers, in priority order, each handler entered with IF clear.
  EXPECT_EQ(events, (std::vector<std::string>{"irq3", "irq4 if=0"}));
  EXPECT_TRUE(InterruptsEnabled());
}

TEST_F(MachineFixture, RequestWithdrawnWhileInterruptsAreOffArrivesAsIrq7) {
  events.clear();
  SetIntVec(0x0C, Irq4Handler);
  SetIntVec(0x0F, Irq7Handler);
  Out8(0x21, 0x00);
  {
    InterruptGuard guard;
    machine.Pics().RaiseIrq(4);
    machine.Pics().LowerIrq(4);
  }
  EXPECT_EQ(events, std::vector<std::string>{"irq7"});
}

TEST_F(MachineFixture, VectorsHoldEntriesThatCanBeSavedAndChained) {
  events.clear();
  FarPtr old = GetIntVec(0x0C);
  SetIntVec(0x0C, Irq4Handler);
  EXPECT_EQ(HandlerAt(GetIntVec(0x0C)), &Irq4Handler);
  EXPECT_EQ(EntryOf(Irq4Handler), GetIntVec(0x0C));  // stable address
  EXPECT_EQ(Peek16(0, 0x0C * 4), OffOf(GetIntVec(0x0C)));
  Regs regs;
  Intr(0x0C, regs);
  SetIntVec(0x0C, old);
  Intr(0x0C, regs);  // the BIOS default only acknowledges
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(HandlerAt(Far(0x1234, 0x5678)), nullptr);
}

TEST_F(MachineFixture, TickCountFollowsTheClockAndWrapsAtMidnight) {
  clock->Set(At(2026, 12, 22, 23, 59, 59));
  Service();
  EXPECT_EQ(bda::TickCount(), kTicksPerDay - 19);  // 23:59:59 is tick 1573021
  Regs r;
  r.set_ah(0);
  Intr(0x1A, r);
  EXPECT_EQ(r.al(), 0);
  clock->Advance(2 * kSecondUs);
  Service();
  EXPECT_EQ(bda::TickCount(), 18u);
  r.set_ah(0);
  Intr(0x1A, r);
  EXPECT_EQ((uint32_t(r.cx) << 16) | r.dx, 18u);
  EXPECT_EQ(r.al(), 1);  // midnight passed, reported once
  r.set_ah(0);
  Intr(0x1A, r);
  EXPECT_EQ(r.al(), 0);
}

TEST_F(MachineFixture, TicksCountedOnlyWhileTheTimerIsDelivered) {
  uint32_t before = bda::TickCount();
  {
    InterruptGuard guard;
    clock->Advance(kSecondUs);
    Service();
    EXPECT_EQ(bda::TickCount(), before);
  }
  EXPECT_EQ(bda::TickCount(), before + 18);
}

TEST_F(MachineFixture, IdleWaitsForTimeOnTheMachineClock) {
  clock->SetIdleStep(10'000);
  Regs r;
  r.set_ah(0x86);  // wait CX:DX microseconds
  r.cx = 0x000F;
  r.dx = 0x4240;  // one second
  int64_t start = clock->LocalUs();
  Intr(0x15, r);
  EXPECT_FALSE(r.carry());
  EXPECT_GE(clock->LocalUs() - start, kSecondUs);
  EXPECT_LT(clock->LocalUs() - start, kSecondUs + 20'000);
}

TEST_F(MachineFixture, SystemConfigurationAnswersAsAnAt) {
  Regs r;
  r.set_ah(0xC0);
  Intr(0x15, r);
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(Peek8(r.es, uint16_t(r.bx + 2)), 0xFC);
  EXPECT_EQ(Peek8(r.es, uint16_t(r.bx + 3)), 0x01);
  EXPECT_EQ(Peek8(0xF000, 0xFFFE), 0xFC);
  SetPs2Machine(true);
  EXPECT_EQ(Peek8(r.es, uint16_t(r.bx + 3)), 0x04);
  SetPs2Machine(false);
}

TEST(Memory, WordsWrapInsideTheSegmentAndTheAddressSpace) {
  Machine machine;
  MachineScope scope(machine);
  Poke16(0x1000, 0xFFFF, 0xBEEF);
  EXPECT_EQ(Peek8(0x1000, 0xFFFF), 0xEF);
  EXPECT_EQ(Peek8(0x1000, 0x0000), 0xBE);
  Poke8(0xFFFF, 0x0010, 0x5A);  // FFFF:0010 is linear 0 on an 8086
  EXPECT_EQ(Peek8(0, 0), 0x5A);
  Poke32(0x40, 0x6C, 0x12345678);
  EXPECT_EQ(Peek16(0x40, 0x6E), 0x1234);
}

TEST(Clock, BreakdownGivesDosDateTimeAndWeekday) {
  struct Case {
    int y, mo, d, h, mi, s, weekday;
  } cases[] = {{1980, 1, 1, 0, 0, 0, 2},
               {2000, 2, 29, 13, 5, 9, 2},
               {2026, 12, 22, 23, 59, 59, 2},
               {2027, 1, 3, 7, 0, 0, 0}};
  for (auto& c : cases) {
    LocalTime t = Breakdown(At(c.y, c.mo, c.d, c.h, c.mi, c.s));
    EXPECT_EQ(t.year, c.y);
    EXPECT_EQ(t.month, c.mo);
    EXPECT_EQ(t.day, c.d);
    EXPECT_EQ(t.hour, c.h);
    EXPECT_EQ(t.minute, c.mi);
    EXPECT_EQ(t.second, c.s);
    EXPECT_EQ(t.dayOfWeek, c.weekday) << c.y << "-" << c.mo << "-" << c.d;
  }
  int64_t us;
  EXPECT_FALSE(MakeLocalUs(2026, 2, 29, 0, 0, 0, us));
  EXPECT_FALSE(MakeLocalUs(2026, 13, 1, 0, 0, 0, us));
}

TEST(Clock, VirtualClockRunsFasterFromItsStart) {
  VirtualClock fast(At(2026, 1, 1, 0, 0, 0), 1000.0);
  int64_t first = fast.LocalUs();
  EXPECT_GE(first, At(2026, 1, 1, 0, 0, 0));
  int64_t realStart = RealUs();
  while (RealUs() - realStart < 2000) {
  }
  EXPECT_GE(fast.LocalUs() - first, 1'900'000);
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {

// A pipe the idle point waits on; each byte written is one piece of host input.
struct PipeSource : IdleSource {
  int fds[2];
  int served = 0;
  std::vector<int64_t> waits;  // the longest wait each poll was offered
  PipeSource() { EXPECT_EQ(pipe(fds), 0); }
  ~PipeSource() override {
    close(fds[0]);
    close(fds[1]);
  }
  void PreparePoll(std::vector<pollfd>& list, int64_t& timeoutUs) override {
    waits.push_back(timeoutUs);
    list.push_back({fds[0], POLLIN, 0});
  }
  void Service(std::span<const pollfd> ready) override {
    if (ready[0].revents & POLLIN) {
      char c;
      EXPECT_EQ(read(fds[0], &c, 1), 1);
      ++served;
    }
  }
};

// Real time that stands still: an idle point offers a real wait until the next tick.
struct StillClock : Clock {
  int64_t LocalUs() override { return 12LL * 3600 * 1'000'000; }
};

TEST(Idle, DoesNotSleepAgainBeforeTheProgramHasSeenWhatWokeIt) {
  Machine machine(std::make_unique<StillClock>());
  MachineScope scope(machine);
  InstallSystemBios(machine);
  machine.servicePollUs = INT64_MAX;  // only the idle point looks at the host
  PipeSource source;
  machine.AddIdleSource(&source);
  Service();  // the first tick
  Idle();     // the tick was news: no sleep
  ASSERT_EQ(write(source.fds[1], "k", 1), 1);
  Idle();  // int 15h AX=1000h: sleeps, and the key wakes it
  Idle();  // int 2Fh AX=1680h: the key is news, so no sleep before the program looks
  ASSERT_EQ(write(source.fds[1], "x", 1), 1);
  Idle();  // the program has looked: sleeping again (woken at once by the next byte)
  EXPECT_EQ(source.served, 2);
  ASSERT_EQ(source.waits.size(), 4u);
  EXPECT_EQ(source.waits[0], 0);
  EXPECT_GT(source.waits[1], 0);
  EXPECT_EQ(source.waits[2], 0);
  EXPECT_GT(source.waits[3], 0);
  machine.RemoveIdleSource(&source);
}

TEST(Idle, AWaitShorterThanATickSleepsNoLongerThanAsked) {
  Machine machine(std::make_unique<StillClock>());
  MachineScope scope(machine);
  InstallSystemBios(machine);
  machine.servicePollUs = INT64_MAX;
  PipeSource source;
  machine.AddIdleSource(&source);
  Idle();  // the first tick is news: no sleep
  const int64_t now = StillClock().LocalUs();
  IdleUntil(now + 2000);
  IdleUntil(now);  // that time has come: no idle point at all
  Idle();
  ASSERT_EQ(source.waits.size(), 3u);
  EXPECT_EQ(source.waits[1], 2000);
  EXPECT_GT(source.waits[2], 2000);  // to the next tick
  machine.RemoveIdleSource(&source);
}

void UserTick(Regs&) {}

// With only the BIOS on the timer an idle program sleeps across a tick, which is counted when
// it wakes; a program handler on int 1Ch or int 08h is woken for every tick again.
TEST(Idle, SleepsAcrossATickNoProgramHandlerNeeds) {
  Machine machine(std::make_unique<StillClock>());
  MachineScope scope(machine);
  InstallSystemBios(machine);
  machine.servicePollUs = INT64_MAX;
  PipeSource source;
  machine.AddIdleSource(&source);
  const int64_t now = StillClock().LocalUs();
  const int64_t oneTick = Machine::NextTickLocalUs(now) - now;
  const int64_t twoTicks = Machine::NextTickLocalUs(now + oneTick) - now;
  const FarPtr biosUserTick = GetIntVec(0x1C), biosTimer = GetIntVec(0x08);
  struct Case {
    uint8_t vector;
    FarPtr entry;
    int64_t wait;
  } cases[] = {{0x1C, biosUserTick, twoTicks},
               {0x1C, EntryOf(UserTick), oneTick},
               {0x1C, biosUserTick, twoTicks},
               {0x08, EntryOf(UserTick), oneTick},
               {0x08, biosTimer, twoTicks}};
  Idle();  // the first tick is news: no sleep
  for (const Case& c : cases) {
    SetIntVec(c.vector, c.entry);
    Idle();
    EXPECT_EQ(source.waits.back(), c.wait) << int(c.vector);
  }
  machine.RemoveIdleSource(&source);
}

// A source whose own wake-up time cuts the idle point's sleep short has work then (a key
// held for the rest of its sequence): the program looks before the idle point sleeps again.
TEST(Idle, ASourcesOwnWakeUpIsNewsForTheProgram) {
  struct WakeOnceSource : PipeSource {
    bool wake = true;
    void PreparePoll(std::vector<pollfd>& list, int64_t& timeoutUs) override {
      PipeSource::PreparePoll(list, timeoutUs);
      if (std::exchange(wake, false)) timeoutUs = std::min<int64_t>(timeoutUs, 1000);
    }
  };
  Machine machine(std::make_unique<StillClock>());
  MachineScope scope(machine);
  InstallSystemBios(machine);
  machine.servicePollUs = INT64_MAX;
  WakeOnceSource source;
  machine.AddIdleSource(&source);
  Idle();  // the first tick is news: no sleep
  source.wake = true;
  Idle();  // cut short by the source
  Idle();  // int 2Fh AX=1680h: no sleep before the program looks
  ASSERT_EQ(source.waits.size(), 3u);
  EXPECT_GT(source.waits[1], 1000);
  EXPECT_EQ(source.waits[2], 0);
  machine.RemoveIdleSource(&source);
}

void NoHook() {}

// A wait that has set its deadline sleeps across ticks until then, or until the machine time
// it asked for when that comes first; a program handler on the timer is still woken for every
// tick, and once a service hook has run (a signal ending the program) its own waits keep to
// the ticks. The clock runs a thousand times as fast as real time, so the sleeps are short.
TEST(Idle, SleepsUntilTheWaitsDeadlineNoProgramHandlerNeeds) {
  struct FastStillClock : StillClock {
    double Rate() const override { return 1000; }
  };
  Machine machine(std::make_unique<FastStillClock>());
  MachineScope scope(machine);
  InstallSystemBios(machine);
  machine.servicePollUs = INT64_MAX;
  machine.AddServiceHook(NoHook);
  PipeSource source;
  machine.AddIdleSource(&source);
  const int64_t now = StillClock().LocalUs();
  auto slept = [&] { return source.waits.back() * 1000; };  // in machine time, to the µs
  const int64_t oneTick = (Machine::NextTickLocalUs(now) - now + 999) / 1000 * 1000;
  const int64_t twoTicks = (Machine::NextTickLocalUs(now, 2) - now + 999) / 1000 * 1000;
  const FarPtr biosUserTick = GetIntVec(0x1C);
  Idle();  // the first tick is news: no sleep
  {
    const IdleDeadline deadline(now + 30 * kSecondUs);
    Idle();
    EXPECT_EQ(slept(), 30 * kSecondUs);
    IdleUntil(now + 2000);
    EXPECT_EQ(slept(), 2000);
    {
      const IdleDeadline sooner(now + kSecondUs);
      Idle();
      EXPECT_EQ(slept(), kSecondUs);
    }
    SetIntVec(0x1C, UserTick);
    Idle();
    EXPECT_EQ(slept(), oneTick);
    SetIntVec(0x1C, biosUserTick);
    Idle();
    EXPECT_EQ(slept(), 30 * kSecondUs);
    ArmServiceHooks();
    Idle();
    EXPECT_EQ(slept(), twoTicks);
  }
  Idle();
  EXPECT_EQ(slept(), twoTicks);
  machine.RemoveIdleSource(&source);
}

// A clock the idle point sleeps on without real time passing: each sleep moves it on by the
// time the idle point asked for, and lateUs more, as a host wakes a sleeper late. It is the
// last idle source, so the sleep it takes is the one every source has agreed to.
struct SleepClock : Clock, IdleSource {
  explicit SleepClock(int64_t start) : now(start) {}
  int64_t LocalUs() override { return now; }
  void PreparePoll(std::vector<pollfd>&, int64_t& timeoutUs) override {
    if (timeoutUs > 0) now += timeoutUs + lateUs;
    timeoutUs = 0;
  }
  void Service(std::span<const pollfd>) override {}
  int64_t now;
  int64_t lateUs = 0;
};

struct TimedWait : ::testing::Test {
  SleepClock* clock = new SleepClock(12LL * 3600 * kSecondUs);  // noon: a tick starts
  Machine machine{std::unique_ptr<Clock>(clock)};
  MachineScope scope{machine};
  void SetUp() override {
    InstallSystemBios(machine);
    machine.AddIdleSource(clock);
  }
};

void Int15Wait(int64_t us) {
  Regs r;
  r.set_ah(0x86);
  r.cx = uint16_t(us >> 16);
  r.dx = uint16_t(us);
  Intr(0x15, r);
  EXPECT_FALSE(r.carry());
}
void SpeakerWait(int64_t us) {
  WaitMs(unsigned(us / 1000));
}

// A wait shorter than a tick sleeps until its own end, not to the next tick (or the one after,
// which an idle program with only the BIOS on the timer sleeps to); a longer one across the
// ticks in between.
TEST_F(TimedWait, EndsAtItsTimeNotAtATick) {
  struct Case {
    const char* name;
    void (*wait)(int64_t us);
    int64_t us;
  } cases[] = {{"int 15h 86h", Int15Wait, 1000},
               {"int 15h 86h", Int15Wait, 130'000},
               {"speaker", SpeakerWait, 1000},
               {"speaker", SpeakerWait, 130'000}};
  for (const Case& c : cases) {
    const int64_t start = clock->now;
    c.wait(c.us);
    EXPECT_EQ(clock->now - start, c.us) << c.name << ", " << c.us << " us";
  }
}

// The host wakes every sleep 300 us late; each wait pays back the lateness of the one before,
// so a siren of 2,001 one-millisecond steps lasts 2,001 ms. A stall of the host is paid back
// only up to a tick: the waits after it still wait.
TEST_F(TimedWait, ShortWaitsAddUpToTheirSum) {
  clock->lateUs = 300;
  int64_t start = clock->now;
  for (int step = 0; step <= 2000; ++step) Int15Wait(1000);
  EXPECT_EQ(clock->now - start, 2'001'000 + 300);
  clock->lateUs = 10 * kSecondUs;
  WaitMs(1);
  clock->lateUs = 300;
  start = clock->now;
  for (int step = 0; step < 200; ++step) WaitMs(1);
  EXPECT_EQ(clock->now - start, 200'000 - kDayUs / kTicksPerDay + 300);
}

}  // namespace
}  // namespace pc
