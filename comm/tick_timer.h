// Time in BIOS clock ticks (about 18.2 a second, counted from local midnight) for every wait
// of the serial layer, the modem layer and the door's watchdog; and a millisecond delay.
#pragma once

#include <cstdint>

constexpr int32_t TicksPerDay = 1573040;

// A start and an expiry tick count; ExpireTicks may lie past TicksPerDay when the timer runs
// over midnight.
struct EventTimer {
  int32_t StartTicks = 0;
  int32_t ExpireTicks = 0;
};

int32_t TicksToSecs(int32_t ticks);
int32_t SecsToTicks(int32_t secs);
void StartTimer(EventTimer& timer, int32_t ticks);
void StartTimerSecs(EventTimer& timer, int32_t secs);
bool TimerExpired(const EventTimer& timer);
int32_t ElapsedTicks(const EventTimer& timer);
int32_t ElapsedSecs(const EventTimer& timer);
void DelayTicks(int32_t ticks);
void DelayMs(uint16_t ms);

// The current BIOS tick count (0040:006C).
int32_t CurrentTicks();

// Delay-loop iterations per millisecond, measured by TickTimerStartUp.
extern uint16_t LoopsPerMs;
void TickTimerStartUp();
