// The Hayes layer against the scripted modem at the far end of a socket line: echo, verbal
// and numeric answers, the connection's speed and error correction, answers it cannot place,
// a modem that never answers, and the escape sequence with its guard times.
#include <string>
#include <vector>

#include "comm/hayes.h"
#include "comm/hayes_test_fixture.h"

namespace comm_test {
namespace {

constexpr int kCmdEcho = 5, kCmdDial = 4, kCmdVerbal = 14;

TEST_F(HayesTest, TheEchoIsSkippedAndTheAnswerReadInWordsOrNumbers) {
  struct Case {
    bool echo, verbal;
  };
  for (const Case c :
       {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
    SCOPED_TRACE(testing::Message() << "echo " << c.echo << ", verbal " << c.verbal);
    ModemCommand(record_, kCmdEcho, c.echo);
    ModemCommand(record_, kCmdVerbal, c.verbal);
    ASSERT_EQ(modem_.echo(), c.echo);
    ASSERT_EQ(modem_.verbal(), c.verbal);
    ModemCommand(record_, kCmdHangUp, 0);
    EXPECT_EQ(modem_.commands.back(), "ATH0");
    EXPECT_EQ(LastComError, 0);
    EXPECT_EQ(record_->VerbalResponse, c.verbal);
    EXPECT_EQ(record_->LastResponse.str(), c.verbal ? "OK" : "");
    EXPECT_EQ(record_->LastCode, c.verbal ? -1 : 0);
    EXPECT_EQ(record_->CommandFlags, 0);
    EXPECT_EQ(RxCount(port_), 0) << "the whole answer was read";
  }
  EXPECT_TRUE(reported_.empty());
}

TEST_F(HayesTest, ABlankLineBeforeAVerbalAnswerIsPassedOver) {
  for (const bool keepTerminator : {true, false}) {
    SCOPED_TRACE(keepTerminator ? "line ends kept" : "line ends dropped");
    if (!keepTerminator) ClearPortOptions(port_, OptKeepTerminator);
    modem_.AnswerNextRaw("\r\n\r\nNO CARRIER\r\n");
    ModemCommand(record_, kCmdHangUp, 0);
    EXPECT_EQ(record_->LastResponse.str(), "NO CARRIER");
    EXPECT_EQ(LastComError, 19943);
  }
}

TEST_F(HayesTest, AnswersToADialAreClassified) {
  struct Case {
    bool verbal;
    std::string text;
    int code;
    uint16_t status;
    int32_t speed;
    bool errorCorrection;
    std::string lastResponse;
  };
  const Case cases[] = {
      {true, "CONNECT 14400/V42BIS", 0, 9941, 14400, true, "CONNECT 14400/V42BIS"},
      {true, "connect 2400/ARQ", 0, 9941, 2400, false, "connect 2400/ARQ"},
      {true, "CONNECT", 0, 9941, 0, false, "CONNECT"},
      {true, "NO DIALTONE", 0, 19944, 0, false, "NO DIALTONE"},
      {true, "BUSY", 0, 19945, 0, false, "BUSY"},
      {true, "NO ANSWER", 0, 19947, 0, false, "NO ANSWER"},
      {true, "NO CARRIER", 0, 19943, 0, false, "NO CARRIER"},
      {true, "ERROR", 0, 19950, 0, false, "ERROR"},
      {true, "RING", 0, 9942, 0, false, "RING"},
      {true, "VOICE", 0, 9940, 0, false, "VOICE"},
      // Forty characters: only the first thirty are looked at, kept and searched for the
      // error-correction mark; CONNECT outweighs ERROR, and no number follows it.
      {true, "CONNECT 14400 ERROR CONTROL: LAPM V42BIS", 0, 9941, 0, false,
       "CONNECT 14400 ERROR CONTROL: L"},
      {true, "123456789012345678901234567890 NO CARRIER", 0, 9940, 0, false,
       "123456789012345678901234567890"},
      {false, "", 10, 9941, 2400, false, ""},
      {false, "", 5, 9941, 1200, false, ""},
      {false, "", 1, 9941, 0, false, ""},
      {false, "", 6, 19944, 0, false, ""},
      {false, "", 9, 9940, 0, false, ""},
      {false, "", 12, 9940, 0, false, ""},
  };
  record_->EcMarker = "V42";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verbal ? c.text : std::to_string(c.code));
    ModemCommand(record_, kCmdVerbal, c.verbal);
    record_->ConnectSpeed = -1;
    record_->ErrorCorrection = !c.errorCorrection;
    reported_.clear();
    modem_.AnswerNext(c.text, c.code);
    ModemCommand(record_, kCmdDial, 5551234);
    EXPECT_EQ(modem_.commands.back(), "ATD5551234");
    EXPECT_EQ(LastComError, c.status);
    EXPECT_EQ(record_->LastResponse.str(), c.lastResponse);
    EXPECT_EQ(record_->LastCode, c.verbal ? -1 : c.code);
    const bool connect = c.status == 9941;
    EXPECT_EQ(record_->ConnectSpeed, connect ? c.speed : -1);
    if (connect) {
      EXPECT_EQ(record_->ErrorCorrection, c.errorCorrection);
    }
    const std::vector<uint16_t> told = c.status == 9940   ? std::vector<uint16_t>{19940}
                                       : c.status > 10000 ? std::vector<uint16_t>{c.status}
                                                          : std::vector<uint16_t>{};
    EXPECT_EQ(reported_, told);
  }
}

TEST_F(HayesTest, ANumericConnectCarriesTheErrorCorrectionBitOfItsSpeedWord) {
  static const uint8_t codes[] = {
      1, 0x00, 0x11, 1,  // CONNECT 2400 with error correction
      0, 0x00, 0x00, 0,
  };
  record_->CodeTable = codes;
  ModemCommand(record_, kCmdVerbal, 0);
  modem_.AnswerNext("", 1);
  ModemCommand(record_, kCmdDial, 1);
  EXPECT_EQ(LastComError, 9941);
  EXPECT_EQ(record_->ConnectSpeed, 2400);
  EXPECT_TRUE(record_->ErrorCorrection);
}

TEST_F(HayesTest, AnAnswerThatIsNoneIsReportedAndWhatFollowsItDropped) {
  struct Case {
    std::string bytes;
    bool dropped;  // what had come in behind it is gone
  };
  const Case cases[] = {
      {"XOK\r\n\r\nOK\r\n", true},  // a stray letter
      {"1X\r\r\nOK\r\n", false},    // a number that is none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    for (int i = 0; i < 20; ++i) pc::Idle();  // the last case's answer has come in whole
    FlushInput(port_);
    reported_.clear();
    modem_.AnswerNextRaw(c.bytes);
    ModemCommand(record_, kCmdVerbal, 1);
    EXPECT_EQ(LastComError, 19940);
    EXPECT_EQ(reported_, std::vector<uint16_t>{19940});
    EXPECT_EQ(record_->LastResponse.str(), "");
    EXPECT_EQ(record_->LastCode, -1);
    if (c.dropped) {
      EXPECT_EQ(RxCount(port_), 0);
    } else {
      for (int i = 0; i < 20; ++i) pc::Idle();
      EXPECT_EQ(ReadAll(port_), "\r\nOK\r\n");
    }
  }
}

TEST_F(HayesTest, AModemThatNeverAnswersEndsInATimeout) {
  struct Case {
    int code;
    uint16_t ticks;  // the time-out of the command
  };
  modem_.silent = true;
  for (const Case c : {Case{kCmdVerbal, 182}, Case{kCmdDial, 1092}}) {
    SCOPED_TRACE(c.code);
    const int64_t start = NowUs();
    ModemCommand(record_, c.code, 1);
    const double waited = Ticks(NowUs() - start);
    EXPECT_EQ(LastComError, 12923);
    EXPECT_EQ(record_->LastResponse.str(), "");
    EXPECT_EQ(record_->LastCode, -1);
    // The quiet time before the command, the command leaving the line, then the time-out.
    EXPECT_GT(waited, c.ticks + 2);
    EXPECT_LT(waited, c.ticks + 8);
  }
}

TEST_F(HayesTest, NothingIsSentForAnUnknownCommandOrAnAbortedWait) {
  ModemCommand(record_, 18, 0);
  EXPECT_EQ(LastComError, 12931);
  port_->AbortCheck = [] { return true; };
  ModemCommand(record_, kCmdVerbal, 1);
  EXPECT_EQ(LastComError, 12926);
  EXPECT_EQ(reported_, (std::vector<uint16_t>{12931, 12926}));
  for (int i = 0; i < 20; ++i) pc::Idle();
  EXPECT_TRUE(modem_.heard.empty());
}

// Where the escape's characters are among what the modem heard, and the quiet on either side
// of them in ticks (before: since `startUs`; after: until the next character, if any).
struct Guard {
  double before = 0, after = 0;
};
Guard GuardsOf(const std::vector<test_modem::ScriptedModem::Heard>& heard, int64_t startUs) {
  Guard g;
  size_t first = 0;
  while (first < heard.size() && heard[first].c != '+') ++first;
  if (first + 3 > heard.size()) return g;
  g.before = Ticks(heard[first].us - startUs);
  if (first + 3 < heard.size()) g.after = Ticks(heard[first + 3].us - heard[first + 2].us);
  return g;
}

TEST_F(HayesTest, TheEscapeReturnsTheModemToCommandModeBetweenGuardTimes) {
  modem_.StartCall();
  modem_.remoteEcho = true;  // the far end gives the escape back, so the OK is read
  const int64_t start = NowUs();
  ModemEscape(record_);
  EXPECT_EQ(LastComError, 0);
  EXPECT_EQ(record_->LastResponse.str(), "OK");
  EXPECT_TRUE(record_->AwaitResponse);
  EXPECT_FALSE(modem_.onLine());
  EXPECT_TRUE(modem_.callUp());
  EXPECT_EQ(modem_.remoteGot, "+++");
  const double took = Ticks(NowUs() - start);
  EXPECT_GT(took, 2 * 27 + 2);
  EXPECT_LT(took, 2 * 28 + 3 + 2);
  const Guard g = GuardsOf(modem_.heard, start);
  EXPECT_GT(g.before, 27 + 2);  // the guard time, then the quiet before every command
  EXPECT_LT(g.before, 28 + 3 + 1);
}

TEST_F(HayesTest, HangingUpWithoutDtrEscapesAndSendsTheHangUpCommand) {
  modem_.StartCall();
  record_->ConnectSpeed = 14400;
  const int64_t start = NowUs();
  ModemHangUp(record_, 0, false);
  EXPECT_EQ(modem_.commands, std::vector<std::string>{"ATH0"});
  EXPECT_FALSE(modem_.callUp());
  EXPECT_EQ(record_->LastResponse.str(), "NO CARRIER");
  EXPECT_EQ(LastComError, 19943);
  EXPECT_EQ(record_->ConnectSpeed, 0);
  EXPECT_FALSE(line_.hungUp()) << "DTR stayed up";
  const Guard g = GuardsOf(modem_.heard, start);
  EXPECT_GT(g.before, 27 + 2);
  EXPECT_LT(g.before, 28 + 3 + 1);
  // The guard time, the waits for the escape to come back and for an answer to it, and the
  // quiet before the hang-up command.
  EXPECT_GT(g.after, 27 + 3 * 2);
  EXPECT_LT(g.after, 28 + 3 * 3 + 1);
}

}  // namespace
}  // namespace comm_test
