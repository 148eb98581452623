// The time-left count of the call.
#include "doorkit/control/time_left.h"

#include "doorkit/control/date_texts.h"

int16_t timeLimit = 0;
uint16_t startHour = 0, startMinute = 0;

int16_t TimeLeft() {
  const pc::LocalTime now = ClockNow();
  int hour = now.hour;
  if (startHour == 23 && hour == 0) hour = 24;
  return int16_t(timeLimit + int(startMinute) - now.minute - (hour - int(startHour)) * 60);
}
