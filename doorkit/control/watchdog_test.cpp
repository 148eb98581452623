#include "doorkit/control/watchdog.h"

#include <string>

#include "doorkit/control/control_test_rig.h"
#include "doorkit/io/key_input.h"
#include "platform/pc/keyboard.h"

namespace {

using control_test::ControlRig;

constexpr int64_t kSecondUs = 1'000'000;
constexpr int64_t kNoon = 12 * 3600 * kSecondUs;
const std::string kIdleWarning = "\x1B[1A\a\aWarning: Inactivity timeout in 60 sec.\x1B[1B\x1B[38D";
const std::string kTimeWarning =
    "\x1B[1A\a\aWarning: Less then 2 minutes remaining for this call.\x1B[1B\x1B[53D";

// The caller's one key arrives at a set time on the machine's clock; -1: never.
int64_t keyAtUs = -1;
int rxPolls = 0;
bool inputFlushed = false;
std::string controlLines;

pc::ManualClock& Clock() {
  return static_cast<pc::ManualClock&>(pc::M().Time());
}

class Watchdog : public ControlRig {
 protected:
  Watchdog() {
    keyAtUs = -1;
    rxPolls = 0;
    inputFlushed = false;
    controlLines.clear();
    PortOps.RxWaiting = [](ComPort*) {
      ++rxPolls;
      return keyAtUs >= 0 && Clock().LocalUs() >= keyAtUs;
    };
    PortOps.ReadChar = [](ComPort*, uint8_t& c) {
      c = 'k';
      keyAtUs = -1;
      LastComError = kComOk;
    };
    PortOps.FlushBuffers = [](ComPort*, bool rx, bool) { inputFlushed = inputFlushed || rx; };
    PortOps.SetControlLines = [](ComPort*, bool dtr, bool) { controlLines += dtr ? "1" : "0"; };
    GoRemote();
    doorState.ansi = true;
    ModemInit(doorModem, doorPort);
  }
  void KeyAfterSeconds(int seconds) { keyAtUs = Clock().LocalUs() + seconds * kSecondUs; }
  void At(int hour, int minute) {
    Clock().Set(kNoon + (int64_t(hour - 12) * 3600 + minute * 60) * kSecondUs);
  }
};

TEST_F(Watchdog, AKeyBeforeTheWarningComesBackAlone) {
  KeyAfterSeconds(119);
  EXPECT_EQ(WaitKey(), 'k');
  EXPECT_TRUE(doorState.lastKeyRemote);
  EXPECT_EQ(Sent(), "");
}

TEST_F(Watchdog, WarningAt120AndEveryWaitStartsAFresh180) {
  KeyAfterSeconds(150);
  EXPECT_EQ(WaitKey(), 'k');
  EXPECT_EQ(Sent(), kIdleWarning);
  // 300 seconds since the first wait began: the second wait counts from its own start.
  KeyAfterSeconds(150);
  EXPECT_EQ(WaitKey(), 'k');
  EXPECT_EQ(Sent(), kIdleWarning + kIdleWarning);
}

TEST_F(Watchdog, IdleCallerIsShownTimeoutAndHungUpAt180) {
  hostConfig.textFileDir = "C:\\";
  std::ofstream(dir_ / "TIMEOUT.ANS") << "Bye!";
  doorState.pipeCodes = false;  // the inactivity line's colour code is translated anyway
  const int64_t start = Clock().LocalUs();
  EXPECT_EQ(EndOf(WaitKey), 0);
  const int64_t idleUs = Clock().LocalUs() - start;
  EXPECT_GE(idleUs, 179 * kSecondUs);
  EXPECT_LE(idleUs, 181 * kSecondUs);

  const std::string ending =
      kIdleWarning + "Bye!\r\n\r\n\x1B[0;37mDELKOR: Inactivity occured at 12:0";
  EXPECT_EQ(Sent().substr(0, ending.size()), ending);
  const std::string date = " on " + DateText('L').str() + ".";
  EXPECT_EQ(Sent().substr(Sent().size() - date.size()), date);
  EXPECT_EQ(controlLines, "01");  // DTR dropped for a moment, then raised again
}

TEST_F(Watchdog, TimeLimitWarningOnceAndExpiryAtExactlyZero) {
  struct Case {
    int limit, nowHour, nowMinute;
    bool timeCheck, warnedBefore;
    int exitCode;  // -1: the caller's key comes back
    std::string sent;
  };
  const std::string expired =
      "\x1B[0;37m\x1B[40m\r\nYour time limit has expired, please call back tomorrow.";
  const Case cases[] = {
      {30, 12, 28, true, false, -1, kTimeWarning},
      {30, 12, 28, true, true, -1, ""},
      {30, 12, 30, true, false, 0, expired},
      {30, 12, 32, true, false, -1, ""},  // below zero: no end
      {30, 12, 30, false, false, -1, ""},
      {30, 12, 27, true, false, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nowHour << ":" << c.nowMinute << " check " << c.timeCheck
                                    << " warned " << c.warnedBefore);
    timeLimit = int16_t(c.limit);
    startHour = 12;
    startMinute = 0;
    doorState.timeCheck = c.timeCheck;
    timeWarned = c.warnedBefore;
    line_.sent.clear();
    At(c.nowHour, c.nowMinute);
    KeyAfterSeconds(0);
    EXPECT_EQ(EndOf([] { EXPECT_EQ(WaitKey(), 'k'); }), c.exitCode);
    EXPECT_EQ(Sent(), c.sent);
    dos::ExitProc = control_test::EndAsException;
  }
  // The warning is given once per run, however many waits see 2 minutes left.
  timeWarned = false;
  line_.sent.clear();
  At(12, 28);
  for (int wait = 0; wait < 2; ++wait) {
    KeyAfterSeconds(0);
    WaitKey();
  }
  EXPECT_EQ(Sent(), kTimeWarning);
}

TEST_F(Watchdog, LostCarrierEndsWith99OnTheLocalScreenOnly) {
  line_.carrier = false;
  KeyAfterSeconds(0);
  EXPECT_EQ(EndOf(WaitKey), 99);
  EXPECT_EQ(ScreenRow(1), "No carrier..., Exiting with error level 99.");
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(controlLines, "");  // no hang-up: the line is gone
}

TEST_F(Watchdog, LocalModeReadsTheKeyboardOnlyAndIgnoresTheCarrier) {
  doorState.localMode = true;
  doorState.carrierCheck = false;
  line_.carrier = false;
  KeyAfterSeconds(0);
  pc::StoreKeystroke('x', 0x2D);
  EXPECT_EQ(WaitKey(), 'x');
  EXPECT_FALSE(doorState.lastKeyRemote);
  // Every local key reaches the door while the sysop keys consume none.
  pc::StoreKeystroke(0, 0x3B);  // F1
  EXPECT_EQ(WaitKey(), kKeyF1);
  EXPECT_EQ(rxPolls, 0);
}

TEST_F(Watchdog, ReceiveErrorDropsTheRestButDeliversTheCharacter) {
  PortOps.ReadChar = [](ComPort*, uint8_t& c) {
    c = 'e';
    LastComError = kComOverrun + kComReported;
  };
  uint8_t key = 0;
  ReadRemoteChar(key);
  EXPECT_EQ(key, 'e');
  EXPECT_TRUE(inputFlushed);
}

}  // namespace
