// The caller's time for this call: the limit in minutes and the clock when it began.
#pragma once

#include <cstdint>

// Minutes allowed for this call: minutesLeft of the user drop file when it was read,
// otherwise 0; the sysop keys change it within 0 to 999.
extern int16_t timeLimit;
// The clock's hour and minute when the user drop file was read; 0 and 0 when it was not.
extern uint16_t startHour, startMinute;

// Minutes left for this call by the wall clock, seconds ignored. A call that began in the
// hour before midnight is counted on past it; no other midnight crossing is.
int16_t TimeLeft();
