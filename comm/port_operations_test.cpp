// The driver-neutral port operations: item reads, waiting for a text, timed reads, draining,
// options and modem lines. Ports with look-ahead run over the UART driver and its interrupt
// path; the character-by-character path runs over a small driver without look-ahead.
#include "comm/port_operations.h"

#include <deque>
#include <string>

#include "comm/comm_test_fixture.h"

namespace comm_test {
namespace {

// Feeds characters to a port, runs one operation and checks the text, LastComError and what is
// still waiting. A status such as 12923 is the wait's own 2923 plus the 10000 of kComReported,
// added when the error is raised on the port. Set turns a string into the terminator set the item
// reads take. The later fixture swaps PortOps for a table without look-ahead, which sends
// ReadItemTimed down its other path.
CharSet Set(std::string_view chars) {
  CharSet set;
  for (char c : chars) set.Add(uint8_t(c));
  return set;
}

// One item read and its outcome. The bits in clearOptions are taken away from the default options,
// so 0 means the defaults as they are.
struct ItemCase {
  std::string input;
  uint8_t maxLength;
  std::string terminators;
  uint16_t clearOptions;
  std::string text;
  uint16_t status;
  size_t left;  // characters still waiting afterwards
};

// In the 300-character row the 255th character is still stored before the read fails with 12925,
// which leaves 300 - 255 = 45 waiting. With OptPartialItems cleared, ItemWaiting is asked first,
// so the incomplete AB stays in the buffer.
TEST_F(ComTest, ReadItemNowCases) {
  const ItemCase cases[] = {
      {"AT\r", 0, "\r", 0, "AT\r", 0, 0},
      {"AT\r", 0, "\r", OptKeepTerminator, "AT", 0, 0},
      {"ABCDE", 3, "", 0, "ABC", 0, 2},
      {"ABC\rD", 5, "\r", 0, "ABC\r", 0, 1},
      {"AB", 0, "\r", 0, "AB", 12924, 0},                 // ran out before the end
      {"", 0, "\r", 0, "", 12922, 0},                     // nothing waiting
      {"AB", 0, "", 0, "", 18904, 2},                     // no length, no terminators
      {"AB", 0, "\r", OptPartialItems, "", 12922, 2},     // incomplete: nothing taken
      {"OK\rX", 0, "\r", OptPartialItems, "OK\r", 0, 1},  // complete: taken
      {std::string(300, 'z'), 0, "\r", 0, std::string(255, 'z'), 12925, 45},
  };
  for (const ItemCase& c : cases) {
    ComPort* port = Open(400);
    ClearPortOptions(port, c.clearOptions);
    Arrive(c.input);
    // Starts non-empty so that the rows expecting no text prove it is cleared even when the read
    // fails at once.
    PString<255> text = "old";
    ReadItemNow(port, text, c.maxLength, Set(c.terminators));
    EXPECT_EQ(text.str(), c.text) << c.input.substr(0, 8);
    EXPECT_EQ(LastComError, c.status) << c.input.substr(0, 8);
    EXPECT_EQ(port->InCount, c.left) << c.input.substr(0, 8);
    PortOps.ClosePort(port);
  }
}

TEST_F(ComTest, IgnoreCaseWidensTerminatorsAndAwaitedText) {
  ComPort* port = Open();
  SetPortOptions(port, OptIgnoreCase);
  Arrive("abXcd");
  PString<255> text;
  ReadItemNow(port, text, 0, Set("x"));
  EXPECT_EQ(text.str(), "abX");
  // The earlier read left cd waiting. Its c counts as a first match, d resets the count to 0, xx
  // changes nothing, and then CONNECT matches in full.
  Arrive("xxCONNECT 9600");
  WaitForText(port, "connect", 5);
  EXPECT_EQ(LastComError, 0);
  EXPECT_EQ(ReadAll(port), " 9600");
}

TEST_F(ComTest, LineErrorEndsAnItemWithoutStoringTheCharacter) {
  ComPort* port = Open();
  Arrive("AB");
  PString<255> text;
  ReadItemNow(port, text, 0, Set("\r"));
  EXPECT_EQ(text.str(), "AB");
  Arrive("CD");
  Arrive("E", pc::uart::kLsrPe);  // seen by the handler before C is read
  Arrive("\r");
  ReadItemNow(port, text, 0, Set("\r"));
  EXPECT_EQ(text.str(), "");  // C was delivered with the error and not stored
  // The error surfaces on the next ReadChar, whichever character that delivers. ReadItemNow
  // returns with C already taken from the buffer, and D, E and the return stay for the next call.
  EXPECT_EQ(LastComError, 12902);
  ReadItemNow(port, text, 0, Set("\r"));
  EXPECT_EQ(text.str(), "DE\r");
  EXPECT_EQ(LastComError, 0);
}

TEST_F(ComTest, ReadItemTimedWaitsForTheItemOrKeepsWhatCame) {
  ComPort* port = Open();
  Arrive("RING\r");
  PString<255> text;
  ReadItemTimed(port, text, 0, Set("\r"), 18);
  EXPECT_EQ(text.str(), "RING\r");
  EXPECT_EQ(LastComError, 0);

  Arrive("CONN");
  // After 3 ticks the wait yields 2923, then ReadItemNow takes the four characters and reports
  // 12924 for a short item. ReadItemTimed replaces that with 12923, so the caller sees the
  // timeout.
  ReadItemTimed(port, text, 0, Set("\r"), 3);
  EXPECT_EQ(text.str(), "CONN");
  EXPECT_EQ(LastComError, 12923);

  ClearPortOptions(port, OptPartialItems);
  Arrive("NO CAR");
  // Without OptPartialItems the timeout returns before ReadItemNow is called, so all six
  // characters remain.
  ReadItemTimed(port, text, 0, Set("\r"), 3);
  EXPECT_EQ(text.str(), "");
  EXPECT_EQ(LastComError, 12923);
  EXPECT_EQ(port->InCount, 6);
}

// OOK succeeds because the second O fails against K but counts as a new first match. In AAAB the
// third A fails against B and sets the count back to 1, so the B is compared with the second A and
// the count drops to 0.
TEST_F(ComTest, WaitForTextCases) {
  struct Case {
    std::string input, wanted;
    uint16_t status;
    std::string left;
  } cases[] = {
      {"xxOKyy", "OK", 0, "yy"},       {"OOK", "OK", 0, ""},
      {"AAAB", "AAB", 12923, ""},  // the matcher restarts only at the current character
      {"NO CARRIER", "OK", 12923, ""}, {"", "OK", 12923, ""},
  };
  static std::string echoed;
  EchoHook = [](ComPort*, uint8_t c) { echoed += char(c); };
  for (const Case& c : cases) {
    ComPort* port = Open();
    echoed.clear();
    Arrive(c.input);
    WaitForText(port, c.wanted, 2);
    EXPECT_EQ(LastComError, c.status) << c.input;
    EXPECT_EQ(ReadAll(port), c.left) << c.input;
    // Each character is either taken and echoed or still waiting, so the two parts must add up to
    // the input.
    EXPECT_EQ(echoed + c.left, c.input);
    PortOps.ClosePort(port);
  }
  // The hook is global and would otherwise stay in force for later tests.
  EchoHook = NoEcho;
}

TEST_F(ComTest, AbortCheckEndsAWaitWith12926) {
  ComPort* port = Open();
  static int polls;
  polls = 0;
  port->AbortCheck = [] { return ++polls == 3; };
  uint16_t hooked = 0;
  port->ErrorContext = &hooked;
  port->ErrorHook = [](void* context, uint16_t& code) { *static_cast<uint16_t*>(context) = code; };
  WaitForText(port, "OK", 1000);
  EXPECT_EQ(LastComError, 12926);
  EXPECT_EQ(hooked, 12926);
  // The check answers true on the third call alone. Without the reset the count would go on from 3
  // and ReadCharTimed would run to its 1000-tick timeout.
  polls = 0;
  uint8_t c;
  ReadCharTimed(port, c, 1000);
  EXPECT_EQ(LastComError, 12926);
  EXPECT_EQ(c, 0xFF);
}

TEST_F(ComTest, ReadCharTimedTakesWaitingCharacterOrEndsAtTheNextTick) {
  ComPort* port = Open();
  Arrive("k");
  uint8_t c = 0;
  const int32_t before = CurrentTicks();
  ReadCharTimed(port, c, 0);
  EXPECT_EQ(c, 'k');
  EXPECT_EQ(LastComError, 0);
  EXPECT_EQ(CurrentTicks(), before);  // no wait at all
  ReadCharTimed(port, c, 0);
  EXPECT_EQ(c, 0xFF);
  EXPECT_EQ(LastComError, 12923);
  EXPECT_EQ(CurrentTicks(), before + 1);
}

TEST_F(ComTest, PeekAheadTimedWaitsForThePosition) {
  ComPort* port = Open();
  Arrive("abc");
  uint8_t c = 0;
  PeekAheadTimed(port, c, 3, 5);
  EXPECT_EQ(c, 'c');
  EXPECT_EQ(LastComError, 0);
  PeekAheadTimed(port, c, 4, 2);
  EXPECT_EQ(LastComError, 12923);
  EXPECT_EQ(port->InCount, 3);
}

TEST_F(ComTest, DrainOutputWaitsForTheRingToEmpty) {
  ComPort* port = Open();
  for (char c : std::string("drain me")) PortOps.WriteChar(port, uint8_t(c));
  DrainOutput(port, 18);
  EXPECT_EQ(LastComError, 0);
  EXPECT_EQ(port->OutCount, 0);
  // Option 0x08 lets CTS hold the transmit side, so with CTS off OutCount stays above 0 until the
  // 2 ticks are over.
  HwFlowOn(port, 90, 50, 0x08);
  line_.Change(pc::uart::kMsrDsr | pc::uart::kMsrDcd);  // CTS off: the output stays queued
  pc::Service();
  for (char c : std::string("stuck")) PortOps.WriteChar(port, uint8_t(c));
  DrainOutput(port, 2);
  EXPECT_EQ(LastComError, 12923);
}

TEST_F(ComTest, ControlLinesCarrierAndOptions) {
  ComPort* port = Open();
  SetDtr(port, false);
  // The mask keeps DTR (0x01), RTS (0x02) and OUT2 (0x08), so 0x0A is DTR off with the others on.
  // SetDtr and SetRts each take the other line from McrShadow, and a change to one must not
  // disturb the other.
  EXPECT_EQ(uart_.modemControl() & 0x0B, 0x0A);
  SetRts(port, false);
  SetDtr(port, true);
  EXPECT_EQ(uart_.modemControl() & 0x0B, 0x09);
  EXPECT_TRUE(CarrierPresent(port));
  line_.Change(pc::uart::kMsrCts | pc::uart::kMsrDsr);  // carrier lost
  pc::Service();
  // The returned status is not masked: 0x80 is carrier and 0x08 its change bit. The mask 0xF0
  // applies to MsrShadow alone and strips the change bits there.
  EXPECT_EQ(CheckModemStatus(port, 0xF0) & 0x88, 0x08);  // DCD off, its change seen once
  EXPECT_EQ(port->MsrShadow & 0x08, 0);
  EXPECT_FALSE(CarrierPresent(port));
  EXPECT_TRUE(PortOptionsOn(port, OptRestoreUart | OptPartialItems));
  // SetPortOptions masks OptSecondPic out of the request, so this adds just OptIgnoreCase.
  SetPortOptions(port, OptSecondPic | OptIgnoreCase);
  EXPECT_EQ(port->Options, 0x007F);
}

// The backquote is code 96 and lies in both ranges: the upward step adds 128, the downward step
// adds 64. For @ (64) the upward step adds 96 but not 128, because it looks at a copy of the given
// set.
TEST(AddOtherCaseTest, PairsCodesThirtyTwoApart) {
  struct Case {
    std::string in, out;
  } cases[] = {{"g", "gG"}, {"@", "@`"}, {"Z", "Zz"}, {"`", "`@\x80"}, {"1", "1"}};
  for (const Case& c : cases) {
    CharSet set = Set(c.in);
    AddOtherCase(set);
    CharSet expected = Set(c.out);
    // Comparing all 32 bytes covers the 256 codes, so an unwanted extra member fails too.
    EXPECT_EQ(std::string_view(reinterpret_cast<char*>(set.bits), 32),
              std::string_view(reinterpret_cast<char*>(expected.bits), 32))
        << c.in;
  }
}

// A driver without look-ahead and without a transmit ring, as a FOSSIL port is.
struct NoLookAheadLine {
  // Static because the table holds plain function pointers, which cannot carry state of their own.
  static inline std::deque<uint8_t> input;
  static PortOpsTable Ops() {
    // Slots not replaced below keep the operations of the table in force.
    PortOpsTable ops = PortOps;
    ops.RxWaiting = [](ComPort*) { return !input.empty(); };
    ops.ReadChar = [](ComPort* port, uint8_t& c) {
      LastComError = 0;
      if (input.empty()) {
        c = 0xFF;
        RaiseError(port, 12923);
        return;
      }
      c = input.front();
      input.pop_front();
    };
    ops.QueryBuffers = [](ComPort*, uint16_t& rf, uint16_t& tf, uint16_t& ru, uint16_t& tu) {
      rf = tf = 65535;
      ru = tu = 0;
    };
    return ops;
  }
};

// The base constructor runs first, so saved_ holds the table it left, and the destructor puts that
// back before the base is destroyed. port_ is used directly and never opened through PortOps.
class NoLookAheadTest : public ComTest {
 protected:
  NoLookAheadTest() {
    saved_ = PortOps;
    PortOps = NoLookAheadLine::Ops();
    port_.Options = kFossilDefaultOptions;
    port_.InSize = port_.OutSize = 65535;
    NoLookAheadLine::input.clear();
  }
  ~NoLookAheadTest() override { PortOps = saved_; }
  void Input(std::string_view text) { NoLookAheadLine::input.assign(text.begin(), text.end()); }

  PortOpsTable saved_;
  ComPort port_;
};

// In the NO row the third ReadCharTimed runs out. The two characters already stored stay in the
// text, since this path does not look at OptPartialItems.
TEST_F(NoLookAheadTest, ItemsAreReadOneCharacterAtATime) {
  const ItemCase cases[] = {
      {"XYZ", 3, "\r", 0, "XYZ", 0, 0},  // ended by length: nothing dropped
      {"OK\rX", 0, "\r", 0, "OK\r", 0, 1},
      {"OK\r", 0, "\r", OptKeepTerminator, "OK", 0, 0},
      {"NO", 0, "\r", 0, "NO", 12923, 0},  // each character has the full timeout
  };
  for (const ItemCase& c : cases) {
    // Set anew for each row because the rows share one port.
    port_.Options = uint16_t(kFossilDefaultOptions & ~c.clearOptions);
    Input(c.input);
    PString<255> text;
    ReadItemTimed(&port_, text, c.maxLength, Set(c.terminators), 2);
    EXPECT_EQ(text.str(), c.text) << c.input;
    EXPECT_EQ(LastComError, c.status) << c.input;
    EXPECT_EQ(NoLookAheadLine::input.size(), c.left) << c.input;
  }
}

TEST_F(NoLookAheadTest, ItemWaitingNeedsLookAheadAndDrainReturnsAtOnce) {
  Input("OK\r");
  EXPECT_FALSE(ItemWaiting(&port_, 0, Set("\r")));
  EXPECT_EQ(LastComError, 18910);
  const int32_t before = CurrentTicks();
  // OutCount is 0, so the loop ends before its first look at the timer and the 100 ticks are not
  // used.
  DrainOutput(&port_, 100);
  EXPECT_EQ(LastComError, 0);
  EXPECT_EQ(CurrentTicks(), before);
}

}  // namespace
}  // namespace comm_test
