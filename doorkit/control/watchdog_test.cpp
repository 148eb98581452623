#include "doorkit/control/watchdog.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "doorkit/control/control_test_rig.h"
#include "doorkit/control/uart_call_rig.h"
#include "doorkit/io/door_io.h"
#include "doorkit/io/key_input.h"
#include "platform/pc/keyboard.h"

namespace {

using control_test::ControlRig;

constexpr int64_t kSecondUs = 1'000'000;
constexpr int64_t kNoon = 12 * 3600 * kSecondUs;
const std::string kIdleWarning = "\x1B[1A\a\aWarning: Inactivity timeout in 60 sec.\x1B[1B\x1B[38D";
const std::string kTimeWarning =
    "\x1B[1A\a\aWarning: Less then 2 minutes remaining for this call.\x1B[1B\x1B[53D";

// The caller's one key arrives at a set time on the machine's clock, and so does the sysop's
// (a keystroke with its scan code, pressed when the wait next looks at the port); -1: never.
int64_t keyAtUs = -1;
int64_t sysopKeyAtUs = -1;
uint8_t sysopKeyScan = 0;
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
    sysopKeyAtUs = -1;
    rxPolls = 0;
    inputFlushed = false;
    controlLines.clear();
    PortOps.RxWaiting = [](ComPort*) {
      ++rxPolls;
      if (sysopKeyAtUs >= 0 && Clock().LocalUs() >= sysopKeyAtUs) {
        pc::StoreKeystroke(0, sysopKeyScan);
        sysopKeyAtUs = -1;
      }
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
  void SysopKeyAfterSeconds(int seconds, uint8_t scan) {
    sysopKeyAtUs = Clock().LocalUs() + seconds * kSecondUs;
    sysopKeyScan = scan;
  }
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

// The sysop's key is his own, yet it starts the wait anew: the inactivity count and its
// warning begin again from it.
TEST_F(Watchdog, ASysopKeyStartsTheInactivityCountAfresh) {
  SysopKeyAfterSeconds(130, 0x3B);  // F1, after the warning at 120 s
  KeyAfterSeconds(260);             // 130 s after the sysop's key, 260 s after the wait began
  EXPECT_EQ(EndOf([] { EXPECT_EQ(WaitKey(), 'k'); }), -1);
  EXPECT_EQ(doorState.statusPage, 1);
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

// The key wait's time-slice releases as the idle point sees them: the machine time and the
// deadline the wait may sleep until.
struct Release {
  int64_t nowUs, deadlineUs;
};
std::vector<Release> releases;
pc::FarPtr biosSystemServices = 0;

void RecordRelease(pc::Regs& r) {
  if (r.ax == 0x1000) releases.push_back({Clock().LocalUs(), pc::M().idleDeadlineUs});
  pc::CallFar(biosSystemServices, r);
}

// The idle point sleeps until a rule can act and no longer: the inactivity warning, then the
// end (the tick timer's seconds: 119.5 s and 179.6 s); the minute the time left next changes;
// at once when the time limit has something to do already.
TEST_F(Watchdog, EachReleaseSleepsUntilTheNextRuleCanAct) {
  biosSystemServices = pc::GetIntVec(0x15);
  pc::SetIntVec(0x15, RecordRelease);
  doorState.timeCheck = false;
  releases.clear();
  const int64_t start = Clock().LocalUs();
  EXPECT_EQ(EndOf(WaitKey), 0);
  ASSERT_FALSE(releases.empty());
  const int64_t warnAt = releases.front().deadlineUs, endAt = releases.back().deadlineUs;
  EXPECT_NEAR(double(warnAt - start) / kSecondUs, 119.5, 0.06);
  EXPECT_NEAR(double(endAt - start) / kSecondUs, 179.6, 0.06);
  for (const Release& r : releases) {
    EXPECT_TRUE(r.deadlineUs == warnAt || (r.deadlineUs == endAt && r.nowUs >= warnAt))
        << (r.nowUs - start);
  }

  struct Case {
    int hour, minute, second;
    int64_t deadlineUs;  // -1: the time of the release itself
  } cases[] = {{12, 0, 20, kNoon + 60 * kSecondUs},   // 30 minutes left, the next minute
               {12, 28, 0, -1}};                      // 2 left: the warning is due
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute << ":" << c.second);
    timeLimit = 30;
    startHour = 12;
    startMinute = 0;
    doorState.timeCheck = true;
    Clock().Set(kNoon + (int64_t(c.hour - 12) * 3600 + c.minute * 60 + c.second) * kSecondUs);
    releases.clear();
    KeyAfterSeconds(1);
    EXPECT_EQ(WaitKey(), 'k');
    ASSERT_FALSE(releases.empty());
    const Release& first = releases.front();
    EXPECT_EQ(first.deadlineUs, c.deadlineUs < 0 ? first.nowUs : c.deadlineUs);
  }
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
  // A sysop key is his own: the wait goes on to the next key.
  pc::StoreKeystroke(0, 0x3B);  // F1
  pc::StoreKeystroke('y', 0x15);
  EXPECT_EQ(WaitKey(), 'y');
  EXPECT_EQ(doorState.statusPage, 1);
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

// ---- A caller who reads slowly or not at all ----

// The caller's terminal at the end of the wire: its receive window holds `window` characters
// and it reads them at `perSecond` on the machine's clock (0: it never reads). Remembers how
// much had left the UART when DTR dropped, and when. Past kForEverUs the door would wait for
// ever.
struct CallerTerminal : comm_test::FakeLine {
  static constexpr int64_t kForEverUs = 3600 * kSecondUs;
  double perSecond = 0;
  double window = 0;
  double unread = 0;
  int64_t lastUs = 0;
  std::optional<size_t> sentAtHangUp;
  int64_t hangUpUs = 0;

  void Read() {
    const int64_t now = pc::M().Time().LocalUs();
    if (now > kNoon + kForEverUs) throw std::runtime_error("the door waits for ever");
    unread = std::max(0.0, unread - double(now - lastUs) * perSecond / double(kSecondUs));
    lastUs = now;
  }
  size_t TxRoom() override {
    Read();
    return size_t(std::max(0.0, window - unread));
  }
  // A full window holds the sender back, as a line does with CTS.
  uint8_t ModemInputs() override {
    const uint8_t inputs = FakeLine::ModemInputs();
    return TxRoom() > 0 ? inputs : uint8_t(inputs & ~pc::uart::kMsrCts);
  }
  void Send(uint8_t byte) override {
    Read();
    unread += 1;
    FakeLine::Send(byte);
  }
  void SetModemOutputs(uint8_t mcr) override {
    if (!(mcr & pc::uart::kMcrDtr) && !sentAtHangUp) {
      sentAtHangUp = sent.size();
      hangUpUs = pc::M().Time().LocalUs();
    }
    FakeLine::SetModemOutputs(mcr);
  }
};

class SlowCaller : public control_test::UartCallRig {
 protected:
  SlowCaller() { uart_.AttachLine(&caller_); }
  // The rig closes its ports after this fixture's caller is gone.
  ~SlowCaller() override { uart_.AttachLine(&wire_); }
  // A remote call on COM2 with `minutes` left, started at noon with nothing sent yet.
  void StartCall(int minutes, double perSecond, double window) {
    Clock().Set(kNoon);
    caller_.sent.clear();
    caller_.unread = 0;
    caller_.lastUs = kNoon;
    caller_.sentAtHangUp.reset();
    doorState = DoorState();
    callEnding = false;
    dos::ExitProc = control_test::EndAsException;
    DoorUser user = RemoteCaller();
    user.minutesLeft = int16_t(minutes);
    BothDropFiles(user);
    DoorStart();
    ASSERT_NE(doorPort, nullptr);
    caller_.perSecond = perSecond;
    caller_.window = window;
  }
  double SecondsSinceNoon() const { return double(Clock().LocalUs() - kNoon) / kSecondUs; }
  bool DtrDropped() const { return caller_.sentAtHangUp.has_value(); }
  // The text anywhere on the local screen, wrapped over rows or not.
  bool OnScreen(const std::string& text) const {
    std::string screen;
    for (int row = 1; row <= 25; ++row)
      screen += (ScreenRow(row) + std::string(80, ' ')).substr(0, 80);
    return screen.find(text) != std::string::npos;
  }

  CallerTerminal caller_;
};

// The door prints on while the caller's window stays full: its wait for room ends the call on
// the time limit as a key wait does, or, when nothing at all leaves for the inactivity time,
// as for a lost carrier; a character the caller takes starts that count afresh. The kit
// counts those seconds in clock ticks, rounded as its tick timer does: 180 s end after
// 3270 ticks, 179.6 s. Each time CTS rises two characters go (the transmitter's empty
// interrupt is served before the modem's change), so a caller who takes one every 50 s
// opens his window every 100 s.
TEST_F(SlowCaller, AWaitForRoomKeepsTheWatchdogsRules) {
  struct Case {
    const char* caller;
    int minutes;
    double perSecond;
    int exitCode;
    double endsFrom, endsBy;  // seconds after the call began
    bool hungUp;
  } cases[] = {
      {"never reads, time runs out", 1, 0, 0, 60, 63.5, true},
      {"never reads, time to spare", 30, 0, 99, 179.5, 181.5, false},
      {"never reads, time left below zero", -1, 0, 99, 179.5, 181.5, false},  // never on time
      {"takes a character every 50 s", 10, 0.02, 0, 600, 603.5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caller);
    StartCall(c.minutes, c.perSecond, 1);
    EXPECT_EQ(EndOf([] {
                for (;;) DoorPrint(std::string(200, 'x'));
              }),
              c.exitCode);
    EXPECT_GE(SecondsSinceNoon(), c.endsFrom);
    EXPECT_LE(SecondsSinceNoon(), c.endsBy);
    EXPECT_EQ(DtrDropped(), c.hungUp);
    if (c.exitCode == 0) {
      const int left = ReadRecord<DoorUser>("PCEDOOR.DA0").minutesLeft;
      EXPECT_EQ(left, 0);  // ended on time
    }
    EXPECT_EQ(OnScreen("No carrier..., Exiting with error level 99."), c.exitCode == 99);
  }
}

// The kit's own end lets what it queued, its closing words last, leave the UART before DTR
// drops; a caller who stops reading holds the hang-up back no longer than about two seconds.
TEST_F(SlowCaller, ClosingWordsGoOutBeforeTheLineIsDropped) {
  struct Case {
    const char* end;
    int minutes;
    double perSecond;
    std::string lastWords;  // "": the caller reads nothing more
  } cases[] = {
      {"time limit", 1, 960, "Your time limit has expired, please call back tomorrow."},
      {"inactivity", 30, 960, " on " + DateText('L').str() + "."},
      {"time limit, caller not reading", 1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    StartCall(c.minutes, 960, 16);
    const std::string queued(250, 'q');
    DoorPrint(queued);
    caller_.perSecond = c.perSecond;
    EXPECT_EQ(EndOf(WaitKey), 0);
    ASSERT_TRUE(DtrDropped());
    const std::string sent = caller_.sent.substr(0, *caller_.sentAtHangUp);
    if (c.lastWords.empty()) {
      // Dropped two seconds (and the ticks the clock steps by) after the minute ran out.
      EXPECT_LE(double(caller_.hangUpUs - kNoon) / kSecondUs, 62.2);
    } else {
      EXPECT_NE(sent.find(queued), std::string::npos);
      EXPECT_EQ(sent.substr(sent.size() - std::min(sent.size(), c.lastWords.size())), c.lastWords);
    }
  }
}

}  // namespace
