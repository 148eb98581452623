// Time sources of the virtual PC. Everything counts local wall-clock time in microseconds
// since 1970-01-01 00:00 local time, so local midnight is a whole multiple of a day.
#pragma once

#include <climits>
#include <cstdint>

namespace pc {

constexpr int64_t kDayUs = 86'400'000'000LL;
constexpr uint32_t kTicksPerDay = 1'573'040;  // BIOS clock ticks from midnight to midnight

class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t LocalUs() = 0;
  // How much faster than real time this clock runs (to turn its waits into real waits).
  virtual double Rate() const { return 1.0; }
  // Called each time the machine has nothing to do.
  virtual void OnIdle() {}
};

// The host's clock in the host's time zone. The zone's offset is looked up again each
// minute, so a change to or from summer time is followed within a minute.
class HostClock : public Clock {
 public:
  int64_t LocalUs() override;

 private:
  int64_t offsetUs_ = 0;
  int64_t offsetValidUntilUs_ = INT64_MIN;  // UTC microseconds
};

// Starts at a given local time and runs `rate` times as fast as real time.
class VirtualClock : public Clock {
 public:
  VirtualClock(int64_t startLocalUs, double rate);
  int64_t LocalUs() override;
  double Rate() const override { return rate_; }

 private:
  int64_t startLocalUs_;
  int64_t startRealUs_;
  double rate_;
};

// Stands still until told to move (unit tests). With an idle step, every idle moment of the
// machine moves it on by that much, so a program waiting for time gets it at once.
class ManualClock : public Clock {
 public:
  explicit ManualClock(int64_t localUs, int64_t idleStepUs = 0)
      : now_(localUs), idleStepUs_(idleStepUs) {}
  int64_t LocalUs() override { return now_; }
  double Rate() const override { return 1e9; }  // waits on it never sleep
  void OnIdle() override { now_ += idleStepUs_; }
  void Set(int64_t localUs) { now_ = localUs; }
  void Advance(int64_t us) { now_ += us; }
  void SetIdleStep(int64_t us) { idleStepUs_ = us; }

 private:
  int64_t now_;
  int64_t idleStepUs_;
};

// Real monotonic time in microseconds (for pacing and rate limits, never for the BIOS).
int64_t RealUs();

// Broken-down local time.
struct LocalTime {
  int year, month, day;  // 1980.., 1..12, 1..31
  int hour, minute, second, hundredths;
  int dayOfWeek;  // 0 = Sunday
};
LocalTime Breakdown(int64_t localUs);
// Local microseconds of a calendar time; false when the fields are not a valid time.
bool MakeLocalUs(int year, int month, int day, int hour, int minute, int second, int64_t& out);

// The BIOS tick count for a local time: ticks since its midnight.
uint32_t TicksOf(int64_t localUs);

}  // namespace pc
