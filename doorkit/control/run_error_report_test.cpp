/*
 * Checks the class and text of error numbers, then the printed error line as it reaches the caller
 * and the local screen. The first test needs no door; the second uses the rig to capture both
 * outputs.
 */
#include "doorkit/control/run_error_report.h"

#include <string>

#include "doorkit/control/control_test_rig.h"

namespace {

using control_test::ControlRig;

TEST(RunErrorReport, ClassAndTextOfEachNumber) {
  struct Case {
    // An int rather than uint8_t, so that a failure message prints the number and not a character.
    int number;
    std::string errorClass, text;
  };
  // The numbers sit on both sides of the range limits, such as 99 and 100 or 249 and 250, and
  // include numbers that have a class but no text.
  const Case cases[] = {
      {0, "UNKNOWN ERROR", "Unkown."},
      {2, "DOS ERROR", "File not found"},
      {17, "DOS ERROR", "Can't rename across drives"},
      {18, "DOS ERROR", "Unkown."},
      {99, "DOS ERROR", "Unkown."},
      {100, "I/O ERROR", "Disk read error, read past eof on Typed File"},
      {106, "I/O ERROR", "Bad numeric format"},
      {149, "I/O ERROR", "Unkown."},
      {150, "CRITICAL ERROR", "Disk is write-protected"},
      {162, "CRITICAL ERROR", "Hardware failure"},
      {199, "CRITICAL ERROR", "Unkown."},
      {200, "FATAL ERROR", "Division by zero"},
      {207, "FATAL ERROR", "Bad floating point operation"},
      {249, "FATAL ERROR", "Unkown."},
      {250, "UNKNOWN ERROR", "Unkown."},
      {255, "UNKNOWN ERROR", "Unkown."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunErrorClass(uint8_t(c.number)), c.errorClass) << c.number;
    EXPECT_EQ(RunErrorText(uint8_t(c.number)), c.text) << c.number;
  }
}

class DescribeRunErrorTest : public ControlRig {};

TEST_F(DescribeRunErrorTest, OneLineWithTheLocationInHex) {
  GoRemote();
  // Both words begin with a zero digit, which shows that each is printed with four digits.
  dos::ErrorAddr = pc::Far(0x00AB, 0x0C0D);
  DescribeRunError(150);
  EXPECT_EQ(Sent(), "  CRITICAL ERROR: Disk is write-protected at 00AB:0C0D\r\n");
  EXPECT_EQ(ScreenRow(1), "  CRITICAL ERROR: Disk is write-protected at 00AB:0C0D");
}

}  // namespace
