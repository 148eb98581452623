/*
 * Supplies local time as microseconds counted from 1970-01-01 00:00 local time, and converts it to
 * calendar fields and timer ticks and back from a date. HostClock adds the zone offset to the
 * system clock, while VirtualClock scales the time elapsed since its construction. The conversions
 * are plain arithmetic on the count, so they serve either clock.
 */
#include "platform/pc/clock.h"

#include <time.h>

#include <climits>

namespace pc {

namespace {

int64_t ClockUs(clockid_t id) {
  timespec ts;
  clock_gettime(id, &ts);
  return int64_t(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counts years from March, which puts the leap day at the end; January and February belong to
  // the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080, and 584388 + 135080 -
  // 719468 gives 0.
  return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = int(doy - (153 * mp + 2) / 5 + 1);
  month = int(mp < 10 ? mp + 3 : mp - 9);
  year = int(int64_t(yoe) + era * 400 + (month <= 2));
}

// Rounds down where plain division rounds toward zero: -1 / 7 gives -1, not 0. Times before 1970
// thus fall in the right day with a remainder that is not negative.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

int64_t RealUs() { return ClockUs(CLOCK_MONOTONIC); }

int64_t HostClock::LocalUs() {
  int64_t utc = ClockUs(CLOCK_REALTIME);
  // The zone offset is kept until the next whole minute of UTC, which spares a localtime_r on each
  // read; a clock set back before that minute also renews it.
  if (utc >= offsetValidUntilUs_ || utc < offsetValidUntilUs_ - 60'000'000) {
    time_t seconds = time_t(FloorDiv(utc, 1'000'000));
    tm local;
    localtime_r(&seconds, &local);
    offsetUs_ = int64_t(local.tm_gmtoff) * 1'000'000;
    offsetValidUntilUs_ = (FloorDiv(utc, 60'000'000) + 1) * 60'000'000;
  }
  return utc + offsetUs_;
}

VirtualClock::VirtualClock(int64_t startLocalUs, double rate)
    : startLocalUs_(startLocalUs), startRealUs_(RealUs()), rate_(rate) {}

int64_t VirtualClock::LocalUs() {
  // At rate 60 one real second moves this clock a minute. The monotonic source keeps changes of
  // the host's date out of it.
  return startLocalUs_ + int64_t(double(RealUs() - startRealUs_) * rate_);
}

LocalTime Breakdown(int64_t localUs) {
  int64_t days = FloorDiv(localUs, kDayUs);
  int64_t inDay = localUs - days * kDayUs;
  LocalTime t{};
  CivilFromDays(days, t.year, t.month, t.day);
  t.hour = int(inDay / 3'600'000'000LL);
  t.minute = int(inDay / 60'000'000 % 60);
  t.second = int(inDay / 1'000'000 % 60);
  t.hundredths = int(inDay / 10'000 % 100);
  // days % 7 lies between -6 and 6, so adding 11 keeps the sum positive and makes day 0 a 4,
  // counting from Sunday as 0.
  t.dayOfWeek = int((days % 7 + 11) % 7);  // 1970-01-01 was a Thursday
  return t;
}

bool MakeLocalUs(int year, int month, int day, int hour, int minute, int second, int64_t& out) {
  static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59) {
    return false;
  }
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The comparison adds 1 for February of a leap year: 29 days in 2000, but 28 in 2100.
  int monthDays = kMonthDays[month - 1] + (month == 2 && leap);
  if (day > monthDays) return false;
  int64_t days = DaysFromCivil(year, unsigned(month), unsigned(day));
  out = days * kDayUs + ((int64_t(hour) * 60 + minute) * 60 + second) * 1'000'000;
  return true;
}

uint32_t TicksOf(int64_t localUs) {
  int64_t inDay = localUs - FloorDiv(localUs, kDayUs) * kDayUs;
  // Multiplies before dividing to keep the fraction of the day. The result drops back to 0 at
  // midnight, and the timer handler takes such a drop as its sign to set the midnight flag.
  return uint32_t(inDay * kTicksPerDay / kDayUs);
}

}  // namespace pc
