#include "doorkit/control/time_left.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/pc/machine.h"

namespace {

TEST(TimeLeft, ByTheWallClockWithTheMidnightRule) {
  struct Case {
    int limit, startH, startM, nowH, nowM, nowS, left;
  };
  const Case cases[] = {
      {30, 12, 0, 12, 29, 59, 1},         // seconds are ignored
      {30, 23, 50, 0, 5, 0, 15},          // begun in the hour before midnight
      {30, 22, 50, 0, 10, 0, 30 + 1360},  // begun earlier: the count runs away
      {0, 0, 0, 10, 0, 0, -600},          // no drop file: minus the minutes since midnight
      {999, 0, 0, 0, 0, 0, 999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.startH << ":" << c.startM << " -> " << c.nowH << ":" << c.nowM);
    int64_t us = 0;
    ASSERT_TRUE(pc::MakeLocalUs(1997, 12, 22, c.nowH, c.nowM, c.nowS, us));
    pc::Machine machine(std::make_unique<pc::ManualClock>(us));
    pc::MachineScope scope(machine);
    timeLimit = int16_t(c.limit);
    startHour = uint16_t(c.startH);
    startMinute = uint16_t(c.startM);
    EXPECT_EQ(TimeLeft(), c.left);
  }
  timeLimit = 0;
  startHour = startMinute = 0;
}

}  // namespace
