/*
 * Compares the date and time texts with exact strings, so a change in padding, punctuation or
 * letter case fails a test. Hand-built LocalTime values go to the forms that take a time, which
 * keeps those cases free of any clock. One test sets a manual clock under a machine instead and
 * calls the one-argument forms, covering the path through ClockNow.
 */
#include "doorkit/control/date_texts.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/pc/machine.h"

namespace {

pc::LocalTime At(int hour, int minute, int second) {
  return pc::LocalTime{1997, 12, 21, hour, minute, second, 0, 0};
}

TEST(TimeText, TwentyFourAndTwelveHourForms) {
  struct Case {
    int h, m, s;
    const char* e;
    const char* u;
  };
  // The hours sit around the turning points: midnight, the last second before noon, just after
  // noon, and the first reduced hour with one digit.
  const Case cases[] = {
      {0, 15, 0, "0:15:00", "0:15:00 a.m."},     {9, 5, 7, "9:05:07", "9:05:07 a.m."},
      {11, 59, 59, "11:59:59", "11:59:59 a.m."}, {12, 30, 0, "12:30:00", "12:30:00 p.m."},
      {14, 5, 7, "14:05:07", " 2:05:07 p.m."},   {23, 59, 59, "23:59:59", "11:59:59 p.m."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.e);
    EXPECT_EQ(TimeText('E', At(c.h, c.m, c.s)).str(), c.e);
    EXPECT_EQ(TimeText('U', At(c.h, c.m, c.s)).str(), c.u);
    EXPECT_EQ(TimeText('u', At(c.h, c.m, c.s)).str(), c.u);
    EXPECT_EQ(TimeText('x', At(c.h, c.m, c.s)).str(), c.e);
  }
}

TEST(DateText, EveryForm) {
  struct Case {
    int y, mo, d, w;
    char form;
    const char* text;
  };
  const Case cases[] = {
      {1997, 12, 21, 0, 'L', "Sunday December 21, 1997"},
      {1997, 12, 21, 0, 'M', "Sun 1997-12-21"},
      {1997, 12, 21, 0, 'U', "12/21/97"},
      {1997, 12, 21, 0, 'E', "97-12-21"},
      {2002, 3, 3, 0, 'l', "Sunday March 3, 2002"},
      {2002, 3, 3, 0, 'm', "Sun 2002-03-03"},
      {2002, 3, 3, 0, 'u', "03/03/02"},
      {2002, 3, 3, 0, '?', "02-03-03"},
      {2026, 5, 6, 3, 'L', "Wednesday May 6, 2026"},
      {2026, 5, 6, 3, 'M', "Wed 2026-05-06"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The weekday comes from the table as the last field; DateText prints it as given and does not
    // work it out from the date.
    EXPECT_EQ(DateText(c.form, pc::LocalTime{c.y, c.mo, c.d, 10, 0, 0, 0, c.w}).str(), c.text);
  }
}

TEST(DateText, ReadsTheMachineClock) {
  int64_t us = 0;
  ASSERT_TRUE(pc::MakeLocalUs(1997, 12, 21, 9, 5, 7, us));
  pc::Machine machine(std::make_unique<pc::ManualClock>(us));
  // Makes this machine the one ClockNow reads; declared after the machine, it is also destroyed
  // before it.
  pc::MachineScope scope(machine);
  EXPECT_EQ(DateText('M').str(), "Sun 1997-12-21");
  EXPECT_EQ(TimeText('E').str(), "9:05:07");
}

TEST(TextOperations, UpperCaseAndCopyLeft) {
  EXPECT_EQ(UpperCase("abc xyz@1").str(), "ABC XYZ@1");
  EXPECT_EQ(UpperCase("\x84\xE4z").str(), "\x84\xE4Z");  // characters above 7Fh stay
  EXPECT_EQ(CopyLeft("May", 3).str(), "May");
  EXPECT_EQ(CopyLeft("Sunday", 3).str(), "Sun");
  EXPECT_EQ(CopyLeft("Sunday", 0).str(), "");
}

}  // namespace
