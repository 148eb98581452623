// The tick timer over the BIOS tick count, the calibrated delay loop and the millisecond delay.
#include "comm/tick_timer.h"

#include <algorithm>

#include "platform/pc/bda.h"
#include "platform/pc/clock.h"
#include "platform/pc/machine.h"

uint16_t LoopsPerMs = 0;

namespace {

constexpr uint16_t kTickLowByte = pc::bda::kTickCount;  // where the clock interrupt counts
constexpr uint32_t kCalibrationStart = 0xFFFFFFE4;
constexpr int64_t kTickUs = pc::kDayUs / pc::kTicksPerDay;
constexpr int64_t kCalibrationSampleUs = 3000;  // real time the delay loop is counted for

// The delay loop: counts down from `counter` until it goes below zero or the watched BIOS
// data byte changes, and returns the final counter. Every pass is a service point, so the
// clock and the UART keep being served while the program waits. `realLimitUs` (0: none) ends
// a loop whose watched byte never changes because the clock stands still.
uint32_t DelayLoop(uint32_t counter, uint16_t watched, int64_t realLimitUs) {
  const uint8_t start = pc::bda::Byte(watched);
  const int64_t giveUpAt = pc::RealUs() + realLimitUs;
  for (;;) {
    pc::Service();
    if (counter-- == 0) return counter;
    if (pc::bda::Byte(watched) != start) return counter;
    if (realLimitUs > 0 && (counter & 0xFF) == 0 && pc::RealUs() > giveUpAt) return counter;
  }
}

}  // namespace

int32_t TicksToSecs(int32_t ticks) {
  return int32_t((int64_t(ticks) + 9) * 92 / 1675);
}
int32_t SecsToTicks(int32_t secs) {
  return int32_t(int64_t(secs) * 1675 / 92);
}

int32_t CurrentTicks() {
  pc::Service();  // lets a due clock interrupt count the tick first
  return int32_t(pc::bda::TickCount());
}

void StartTimer(EventTimer& timer, int32_t ticks) {
  ticks = std::min(ticks, TicksPerDay);
  timer.StartTicks = CurrentTicks();
  timer.ExpireTicks = timer.StartTicks + ticks;
}

void StartTimerSecs(EventTimer& timer, int32_t secs) {
  StartTimer(timer, SecsToTicks(secs));
}

bool TimerExpired(const EventTimer& timer) {
  const int32_t now = CurrentTicks();
  if (now > timer.ExpireTicks) return true;
  if (now < timer.StartTicks) return now + TicksPerDay > timer.ExpireTicks;  // past midnight
  return false;
}

int32_t ElapsedTicks(const EventTimer& timer) {
  const int32_t now = CurrentTicks();
  return now >= timer.StartTicks ? now - timer.StartTicks : (TicksPerDay - timer.StartTicks) + now;
}

int32_t ElapsedSecs(const EventTimer& timer) {
  return TicksToSecs(ElapsedTicks(timer));
}

// Waits at the machine's idle point rather than spinning, so a delay costs no processor
// time; the tick count still decides when it ends.
void DelayTicks(int32_t ticks) {
  if (ticks <= 0) return;
  EventTimer timer;
  StartTimer(timer, ticks);
  while (!TimerExpired(timer)) pc::Idle();
}

// A delay loop of LoopsPerMs passes lasts a millisecond only on a machine as slow as the one
// it was measured on, and not at all once the count no longer fits; and it spins. The delay
// sleeps at the idle point instead until the machine's clock has moved on by the time asked
// (pc::WaitUs), so it lasts that long however fast or busy the machine is, and the
// one-millisecond steps of a sweep add up to their sum.
void DelayMs(uint16_t ms) {
  pc::WaitUs(int64_t(ms) * 1000);
}

// The loop's count for a whole tick, from a sample of a few milliseconds: the passes a tick
// holds are the passes of the sample in proportion to the time, so the start does not wait on
// the clock for one to two ticks. A sample cut short by a tick is taken again.
void TickTimerStartUp() {
  pc::Sti();
  const double rate = pc::M().Time().Rate();
  const double tickRealUs = double(kTickUs) / rate;
  const int64_t sampleUs =
      std::max<int64_t>(1, std::min<int64_t>(kCalibrationSampleUs, int64_t(tickRealUs / 4)));
  double passesPerTick = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int64_t start = pc::RealUs();
    const uint32_t final = DelayLoop(kCalibrationStart, kTickLowByte, sampleUs);
    const int64_t tookUs = std::max<int64_t>(1, pc::RealUs() - start);
    const double passes = double(kCalibrationStart - final);
    passesPerTick = passes * tickRealUs / double(tookUs);
    if (tookUs >= sampleUs) break;
  }
  const double loops = (passesPerTick + double(~kCalibrationStart)) / 55;
  LoopsPerMs = uint16_t(std::clamp<double>(loops, 0, 0xFFFF));
}
