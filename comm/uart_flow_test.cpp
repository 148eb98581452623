// Flow control inside the interrupt handler: XON/XOFF on both sides with the 4000 mark, and
// RTS/CTS holding and resuming.
#include <string>

#include "comm/comm_test_fixture.h"

namespace comm_test {
namespace {

using namespace pc::uart;

// The pair a freshly opened port is expected to use until SetSwFlowChars replaces it.
constexpr uint8_t kXon = 0x11, kXoff = 0x13;
const uint8_t kAllInputs = kMsrCts | kMsrDsr | kMsrDcd;

// Option 0x02 only obeys the far end's XOFF, so the marks can be 0.
TEST_F(ComTest, RemoteXoffHoldsOutputUntilXon) {
  ComPort* port = Open();
  PortOps.SetSwFlow(port, true, 0, 0, 0x02);
  // Split in two because \x13b would be read as one longer hex escape.
  Arrive(
      "a\x13"
      "b");
  EXPECT_TRUE(port->TxHeldByXoff);
  for (char c : std::string("held")) PortOps.WriteChar(port, uint8_t(c));
  Pump();
  EXPECT_EQ(line_.sent, "");
  EXPECT_EQ(PortOps.SwFlowState(port), 2);
  Arrive(
      "\x11"
      "c");
  Pump();
  EXPECT_EQ(line_.sent, "held");
  EXPECT_EQ(PortOps.SwFlowState(port), 1);
  EXPECT_EQ(ReadAll(port), "abc");  // the flow characters never reach the ring
}

// The release and the new pair are separate: refusing Q and Q still lets the held z go, and the
// old XON and XOFF stay in force.
TEST_F(ComTest, ReleaseOnNewFlowCharactersRestartsHeldOutput) {
  ComPort* port = Open();
  PortOps.SetSwFlow(port, true, 0, 0, 0x02);
  Arrive("\x13");
  PortOps.WriteChar(port, 'z');
  PortOps.SetSwFlowChars(port, 'Q', 'Q', true);  // equal characters are not taken
  Pump();
  EXPECT_EQ(line_.sent, "z");
  EXPECT_EQ(port->XonChar, kXon);
  EXPECT_EQ(port->XoffChar, kXoff);
  PortOps.SetSwFlowChars(port, 'G', 'S', false);
  Arrive("S");
  EXPECT_TRUE(port->TxHeldByXoff);
}

// An arriving character is checked against the count before it is stored, so 4000 characters leave
// the line silent and the 4001st sends XOFF.
TEST_F(ComTest, XoffGoesOutAtTheFullMarkAndXonBelowTheResumeMark) {
  ComPort* port = Open(5000);
  PortOps.SetSwFlow(port, true, 4000, 100, 0x01);
  Arrive(std::string(4000, 'x'));
  EXPECT_EQ(line_.sent, "");
  Arrive("y");  // stored with 4000 waiting: XOFF first
  EXPECT_EQ(line_.sent, "\x13");
  EXPECT_EQ(port->InCount, 4001);
  EXPECT_EQ(PortOps.SwFlowState(port), 3);
  uint8_t c;
  while (port->InCount > 100) PortOps.ReadChar(port, c);
  // Exactly 100 waiting is not below the resume mark, so the XON is still owed.
  EXPECT_EQ(line_.sent, "\x13");
  PortOps.ReadChar(port, c);  // leaves 99
  EXPECT_EQ(line_.sent, "\x13\x11");
  EXPECT_EQ(PortOps.SwFlowState(port), 1);
}

TEST_F(ComTest, FullMarkAtTheRingSizeStillHoldsTheSenderBack) {
  // The character that finds the ring full is lost, but the sender is told to stop first.
  for (bool software : {true, false}) {
    ComPort* port = Open(100);
    if (software)
      PortOps.SetSwFlow(port, true, 100, 50, 0x01);
    else
      HwFlowOn(port, 100, 50, 0x0A);
    // The line object outlives each pass, so bytes from the software pass must not count in the
    // hardware one.
    line_.sent.clear();
    Arrive(std::string(100, 'f'));
    EXPECT_EQ(line_.sent, "") << software;
    EXPECT_TRUE(uart_.modemControl() & kMcrRts) << software;
    Arrive("g");
    EXPECT_EQ(port->LostCount, 1) << software;
    EXPECT_EQ(line_.sent, software ? "\x13" : "") << software;
    // RTS stays up when XOFF does the work and drops when RTS is the flow line, so its state
    // equals the software flag.
    EXPECT_EQ(bool(uart_.modemControl() & kMcrRts), software) << software;
    EXPECT_EQ(software ? PortOps.SwFlowState(port) : PortOps.HwFlowState(port), 3) << software;
    PortOps.ClosePort(port);
  }
}

// The wire's time for a test that needs it to move inside the interrupt handler: the
// machine's, and once `moving`, a microsecond more at each look.
int64_t wireLooks = 0;
bool wireMoving = false;
int64_t SteppingWireUs() {
  return pc::M().Time().LocalUs() + (wireMoving ? ++wireLooks : wireLooks);
}

TEST_F(ComTest, XoffGoesOutAheadOfOutputWhileThePeerDoesNotRead) {
  // The wire stands still while the UART's registers fill; from the 21st character on it
  // moves, so the handler's XOFF waits there for the holding register to empty.
  wireLooks = 0;
  wireMoving = false;
  uart_.SetTimeSource(SteppingWireUs);
  ComPort* port = Open(100);
  PortOps.SetSwFlow(port, true, 20, 10, 0x01);
  line_.room = 0;  // the peer reads nothing: the line is full
  for (int i = 0; i < 50; ++i) PortOps.WriteChar(port, 'o');
  Arrive(std::string(20, 'i'));
  wireMoving = true;
  Arrive("i");  // the 21st finds 20 waiting
  EXPECT_TRUE(port->XoffSent);
  for (int i = 0; i < 5000 && line_.sent.size() < 51; ++i) pc::Idle();
  // Behind only what the UART held: the characters in its shift and holding registers.
  EXPECT_EQ(line_.sent, "oo\x13" + std::string(48, 'o'));
}

// The 21st of the 30 characters sends XOFF. The flush empties the ring at once, so no read passes
// the resume mark and the XON has to come from the flush itself.
TEST_F(ComTest, FlushAfterXoffQueuesTheOwedXon) {
  ComPort* port = Open(100);
  PortOps.SetSwFlow(port, true, 20, 10, 0x01);
  Arrive(std::string(30, 'x'));
  FlushInput(port);
  Pump();
  EXPECT_EQ(line_.sent, "\x13\x11");
  EXPECT_FALSE(port->XoffSent);
}

TEST_F(ComTest, CtsHoldsTheTransmitterAndItsReturnResumes) {
  ComPort* port = Open();
  HwFlowOn(port, 90, 50, 0x0A);
  line_.Change(kMsrDsr | kMsrDcd);  // CTS off
  pc::Service();
  for (char c : std::string("wait")) PortOps.WriteChar(port, uint8_t(c));
  Pump();
  EXPECT_EQ(line_.sent, "");
  EXPECT_EQ(PortOps.HwFlowState(port), 2);
  line_.Change(kAllInputs);
  pc::Service();
  Pump();
  EXPECT_EQ(line_.sent, "wait");
  EXPECT_EQ(PortOps.HwFlowState(port), 1);
}

TEST_F(ComTest, ModemChangesWhileTheLineTakesNothingDoNotStall) {
  ComPort* port = Open();
  HwFlowOn(port, 90, 50, 0x08);
  line_.room = 0;
  for (char c : std::string("queued")) PortOps.WriteChar(port, uint8_t(c));
  const int64_t start = pc::RealUs();
  for (uint8_t inputs : {uint8_t(kMsrDsr | kMsrDcd), kAllInputs, uint8_t(kMsrCts | kMsrDsr)}) {
    line_.Change(inputs);
    pc::Service();
  }
  EXPECT_LT(pc::RealUs() - start, 1'000'000);  // a stall waits out the 2 s limit
  line_.room = 100;
  Pump();
  EXPECT_EQ(line_.sent, "queued");
}

TEST_F(ComTest, RtsDropsAtTheFullMarkAndRisesBelowTheResumeMark) {
  ComPort* port = Open(5000);
  // RTS for receiving, CTS for sending, both active high; DTR is not in the mask and so stays up
  // below.
  HwFlowOn(port, 4000, 500, 0x0A);
  Arrive(std::string(4000, 'r'));
  EXPECT_TRUE(uart_.modemControl() & kMcrRts);
  Arrive("s");
  EXPECT_FALSE(uart_.modemControl() & kMcrRts);
  EXPECT_TRUE(uart_.modemControl() & kMcrDtr);
  EXPECT_EQ(PortOps.HwFlowState(port), 3);
  line_.Change(kMsrDsr | kMsrDcd);
  pc::Service();
  PortOps.WriteChar(port, 'w');
  // The sender is held by the full mark and output by CTS, so the state is 4; reading down to 499
  // frees only the receive side, which leaves 2.
  EXPECT_EQ(PortOps.HwFlowState(port), 4);
  uint8_t c;
  while (port->InCount >= 500) PortOps.ReadChar(port, c);
  EXPECT_TRUE(uart_.modemControl() & kMcrRts);
  EXPECT_EQ(PortOps.HwFlowState(port), 2);
}

TEST_F(ComTest, InvertedLevelsAndFlushRaiseTheHeldLines) {
  ComPort* port = Open(100);
  // DTR on the receive side, asserted low (0x10 inverts it).
  PortOps.SetHwFlow(port, true, 20, 10, 0x11);
  EXPECT_EQ(port->HwRxMask, kMcrDtr);
  EXPECT_EQ(port->HwRxLevels, 0);
  // Starts from the inverted go-ahead, DTR low, with RTS up as a line the flush must leave alone.
  PortOps.SetControlLines(port, false, true);
  Arrive(std::string(21, 'd'));
  EXPECT_TRUE(port->RxHeld);
  EXPECT_TRUE(uart_.modemControl() & kMcrDtr);  // dropped from its asserted (low) level
  FlushInput(port);
  EXPECT_FALSE(port->RxHeld);
  EXPECT_FALSE(uart_.modemControl() & kMcrDtr);
  EXPECT_TRUE(uart_.modemControl() & kMcrRts);
}

// Valid settings go in first, so a refused call that wrote one of the compared fields would show.
// 18904 is the refusal of empty options, 18901 that of bad marks: above the ring of 100, below 10,
// or resume above full.
TEST_F(ComTest, RefusedFlowSettingsChangeNothing) {
  ComPort* port = Open(100);
  PortOps.SetHwFlow(port, true, 50, 20, 0x08);
  PortOps.SetSwFlow(port, true, 50, 20, 0x03);
  struct Case {
    bool hardware;
    uint16_t full, resume, options, status;
  } cases[] = {
      {true, 50, 20, 0x00, 18904}, {true, 101, 20, 0x02, 18901}, {true, 50, 9, 0x01, 18901},
      {true, 50, 51, 0x02, 18901}, {true, 9, 9, 0x02, 18901},    {false, 101, 20, 0x01, 18901},
      {false, 50, 9, 0x03, 18901}, {false, 20, 30, 0x01, 18901},
  };
  for (const Case& c : cases) {
    const ComPort before = *port;
    if (c.hardware)
      PortOps.SetHwFlow(port, true, c.full, c.resume, c.options);
    else
      PortOps.SetSwFlow(port, true, c.full, c.resume, c.options);
    EXPECT_EQ(LastComError, c.status) << c.full << " " << c.resume << " " << c.options;
    EXPECT_EQ(port->HwTxMask, before.HwTxMask);
    EXPECT_EQ(port->HwRxMask, before.HwRxMask);
    EXPECT_EQ(port->HwFullMark, before.HwFullMark);
    EXPECT_EQ(port->SwFlowOptions, before.SwFlowOptions);
    EXPECT_EQ(port->SwFullMark, before.SwFullMark);
    EXPECT_EQ(port->SwResumeMark, before.SwResumeMark);
  }
  // Transmit-side options need no marks.
  PortOps.SetHwFlow(port, true, 0, 0, 0x04);
  EXPECT_EQ(LastComError, 0);
  EXPECT_EQ(port->HwTxMask, 0x20);
  PortOps.SetHwFlow(port, false, 0, 0, 0);
  EXPECT_EQ(PortOps.HwFlowState(port), 0);
}

}  // namespace
}  // namespace comm_test
