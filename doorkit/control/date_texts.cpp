// The kit's date and time texts.
#include "doorkit/control/date_texts.h"

#include "doorkit/io/door_io.h"
#include "platform/pc/machine.h"

// Nine characters is exactly the room the longest names need: Wednesday here, September among the
// months.
const PString<9> WeekdayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                    "Thursday", "Friday", "Saturday"};
const PString<9> MonthNames[13] = {"",        "January",  "February", "March",  "April",
                                   "May",     "June",     "July",     "August", "September",
                                   "October", "November", "December"};

namespace {

// Compares against a and z directly, so no locale plays a part and character codes above 7Fh come
// back as they were.
char UpCase(char c) {
  return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// The year's decimal text without its first two characters: 1997 gives "97".
PString<255> ShortYear(int year) {
  PString<255> text = IntToStr(year);
  // substr throws when its start lies past the end, so the start is held to the length: a year of
  // 5 gives an empty text.
  return text.view().substr(std::min<size_t>(2, text.size()));
}

}  // namespace

pc::LocalTime ClockNow() {
  return pc::Breakdown(pc::M().Time().LocalUs());
}

PString<255> TimeText(char form) {
  return TimeText(form, ClockNow());
}

PString<255> TimeText(char form, const pc::LocalTime& now) {
  const bool twelveHour = UpCase(form) == 'U';
  PString<255> text;
  // Hour 12 is not reduced and hour 0 is not turned into 12: 0:15 reads 0:15:00 a.m., while 14
  // becomes a blank and 2.
  if (twelveHour && now.hour > 12) {
    text += IntToStr(now.hour - 12, 2);  // a blank in front of one digit
  } else {
    text += IntToStr(now.hour);
  }
  text += ":";
  text += TwoDigits(now.minute);
  text += ":";
  text += TwoDigits(now.second);
  // Tests the 24-hour value, so noon itself is p.m.
  if (twelveHour) text += now.hour >= 12 ? " p.m." : " a.m.";
  return text;
}

PString<255> DateText(char form) {
  return DateText(form, ClockNow());
}

PString<255> DateText(char form, const pc::LocalTime& now) {
  PString<255> text;
  switch (UpCase(form)) {
    case 'L':
      // Both names are plain array lookups, so a caller passing its own time must give dayOfWeek 0
      // to 6 and month 1 to 12.
      text += WeekdayNames[now.dayOfWeek];
      text += " ";
      text += MonthNames[now.month];
      text += " ";
      text += IntToStr(now.day);
      text += ", ";
      text += IntToStr(now.year);
      break;
    case 'M':
      text += CopyLeft(WeekdayNames[now.dayOfWeek], 3);
      text += " ";
      text += IntToStr(now.year);
      text += "-";
      text += TwoDigits(now.month);
      text += "-";
      text += TwoDigits(now.day);
      break;
    case 'U':
      text += TwoDigits(now.month);
      text += "/";
      text += TwoDigits(now.day);
      text += "/";
      text += ShortYear(now.year);
      break;
    default:
      text += ShortYear(now.year);
      text += "-";
      text += TwoDigits(now.month);
      text += "-";
      text += TwoDigits(now.day);
      break;
  }
  return text;
}

PString<255> UpperCase(std::string_view text) {
  PString<255> result = text;
  for (size_t i = 0; i < result.size(); ++i) result[i] = UpCase(result[i]);
  return result;
}

PString<255> CopyLeft(std::string_view text, uint8_t n) {
  // substr cuts the count at the end of the text, and from start 0 it cannot throw, even for an
  // empty text.
  return text.substr(0, n);
}
