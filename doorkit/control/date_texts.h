// The current date and time as text, in the kit's fixed forms, and the two small text
// operations they and the macros use.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc/clock.h"
#include "platform/pstring.h"

// Day names indexed by the clock's day of the week (0 = Sunday); month names by month 1-12.
extern const PString<9> WeekdayNames[7];
extern const PString<9> MonthNames[13];  // entry 0 is empty

// The machine's local time, read once so that a date and a time never straddle midnight.
pc::LocalTime ClockNow();

// Form U: 12-hour with " a.m."/" p.m."; any other form (the kit uses E): 24-hour h:mm:ss.
PString<255> TimeText(char form);
PString<255> TimeText(char form, const pc::LocalTime& now);
// Form L: 'Sunday December 21, 1997'; M: 'Sun 1997-12-21'; U: '12/21/97'; other: '97-12-21'.
PString<255> DateText(char form);
PString<255> DateText(char form, const pc::LocalTime& now);

// Letters a to z made capitals; everything else unchanged.
PString<255> UpperCase(std::string_view text);
// The first n characters, or all of a shorter text.
PString<255> CopyLeft(std::string_view text, uint8_t n);
