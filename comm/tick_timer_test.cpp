// The tick timer: conversions, timers across midnight, and the delays.
#include "comm/tick_timer.h"

#include <gtest/gtest.h>

#include "comm/comm_test_fixture.h"

namespace comm_test {
namespace {

constexpr int64_t kMidnightUs = 20'810LL * 86'400 * 1'000'000;  // 2026-12-23 00:00

// The first local microsecond at which the tick count reads `tick` (counted from midnight,
// negative before it).
int64_t TickUs(int64_t tick) {
  int64_t us = tick * pc::kDayUs;
  return kMidnightUs +
         (us >= 0 ? (us + pc::kTicksPerDay - 1) / pc::kTicksPerDay : -((-us) / pc::kTicksPerDay));
}

TEST(TickConversionTest, TicksAndSeconds) {
  struct Case {
    int32_t ticks, secs;
  } toSecs[] = {{182, 10}, {0, 0}, {9, 0}, {10, 1}, {1573040, 86400}};
  for (const Case& c : toSecs) EXPECT_EQ(TicksToSecs(c.ticks), c.secs) << c.ticks;
  struct Case2 {
    int32_t secs, ticks;
  } toTicks[] = {{10, 182}, {0, 0}, {1, 18}, {60, 1092}, {86400, 1573043}};
  for (const Case2& c : toTicks) EXPECT_EQ(SecsToTicks(c.secs), c.ticks) << c.secs;
}

class TickTimerTest : public ::testing::Test {
 protected:
  TickTimerTest() : machine_(std::make_unique<pc::ManualClock>(TickUs(-100))), scope_(machine_) {
    pc::InstallBios(machine_);
  }
  pc::ManualClock& Clock() { return static_cast<pc::ManualClock&>(machine_.Time()); }
  void AtTick(int64_t tick) { Clock().Set(TickUs(tick) + 1000); }

  pc::Machine machine_;
  pc::MachineScope scope_;
};

TEST_F(TickTimerTest, TimerRunsAcrossMidnight) {
  AtTick(-100);
  EventTimer timer;
  StartTimer(timer, 200);
  EXPECT_EQ(timer.StartTicks, TicksPerDay - 100);
  EXPECT_EQ(timer.ExpireTicks, TicksPerDay + 100);
  AtTick(50);
  EXPECT_FALSE(TimerExpired(timer));
  EXPECT_EQ(ElapsedTicks(timer), 150);
  AtTick(100);
  EXPECT_FALSE(TimerExpired(timer));  // at the expiry tick, not yet
  AtTick(101);
  EXPECT_TRUE(TimerExpired(timer));
  EXPECT_EQ(ElapsedSecs(timer), TicksToSecs(201));
}

TEST_F(TickTimerTest, TimerWithinADayAndTheLongestDuration) {
  AtTick(1000);
  EventTimer timer;
  StartTimerSecs(timer, 10);
  EXPECT_EQ(timer.ExpireTicks - timer.StartTicks, 182);
  AtTick(1182);
  EXPECT_FALSE(TimerExpired(timer));
  AtTick(1183);
  EXPECT_TRUE(TimerExpired(timer));
  StartTimer(timer, TicksPerDay + 5);
  EXPECT_EQ(timer.ExpireTicks - timer.StartTicks, TicksPerDay);
}

TEST_F(TickTimerTest, DelayTicksWaitsPastTheCountAtTheIdlePoint) {
  Clock().SetIdleStep(1000);
  AtTick(10);
  const int64_t before = Clock().LocalUs();
  DelayTicks(0);
  DelayTicks(-5);
  DelayMs(0);
  EXPECT_EQ(Clock().LocalUs(), before);
  DelayTicks(8);
  EXPECT_EQ(CurrentTicks(), 19);  // the first tick after the eighth
}

TEST(DelayMsTest, SleepsAtTheIdlePointForTheTimeAsked) {
  // However many loop passes a millisecond was measured at (a machine far faster than the
  // counter holds saturates it), the delay lasts the time asked on the machine's clock, which
  // here moves only while the program idles. Each runs on a machine of its own: a delay that
  // ended late is paid back by the next.
  struct Case {
    uint16_t loopsPerMs, ms;
    int64_t idleStepUs;
  } cases[] = {{0xFFFF, 100, 1000}, {1, 100, 7000}, {500, 3, 250}, {500, 1, 55'000}};
  for (const Case& c : cases) {
    pc::Machine machine(std::make_unique<pc::ManualClock>(TickUs(10) + 1000, c.idleStepUs));
    pc::MachineScope scope(machine);
    pc::InstallBios(machine);
    LoopsPerMs = c.loopsPerMs;
    const int64_t before = machine.Time().LocalUs();
    DelayMs(c.ms);
    const int64_t took = machine.Time().LocalUs() - before;
    EXPECT_GE(took, c.ms * 1000) << c.ms << " ms, steps of " << c.idleStepUs;
    EXPECT_LT(took, c.ms * 1000 + c.idleStepUs) << c.ms << " ms, steps of " << c.idleStepUs;
  }
}

TEST(DelayMsTest, CalibrationCountsTheLoopOnTheHostClock) {
  pc::Machine machine;  // the host clock
  pc::MachineScope scope(machine);
  pc::InstallBios(machine);
  LoopsPerMs = 0;
  TickTimerStartUp();
  EXPECT_GT(LoopsPerMs, 0);
}

TEST(DelayMsTest, StoppedClockCalibratesAtOnce) {
  pc::Machine machine(std::make_unique<pc::ManualClock>(kMidnightUs));
  pc::MachineScope scope(machine);
  pc::InstallBios(machine);
  const int64_t start = pc::RealUs();
  TickTimerStartUp();
  DelayMs(1000);
  EXPECT_LT(pc::RealUs() - start, 500'000);  // far from the second a wait would take
}

}  // namespace
}  // namespace comm_test
