// Line settings, sending and receiving through the UART and its interrupt handler, line
// errors, ring overflow and look-ahead.
#include <cstring>

#include "comm/comm_test_fixture.h"

namespace comm_test {
namespace {

using namespace pc::uart;

// A copy of the record, to show that a refused call changed nothing.
struct Snapshot {
  explicit Snapshot(const ComPort* port) { std::memcpy(bytes, port, sizeof bytes); }
  bool Same(const ComPort* port) const { return std::memcmp(bytes, port, sizeof bytes) == 0; }
  unsigned char bytes[sizeof(ComPort)];
};

TEST_F(ComTest, SpeedsBecomeDivisors) {
  ComPort* port = Open();
  struct Case {
    int32_t speed;
    uint16_t divisor;
  } cases[] = {{115200, 1}, {10, 11520}, {9600, 12}, {2400, 48}, {300, 384}};
  for (const Case& c : cases) {
    PortOps.SetLineParams(port, c.speed, 0, 8, 1);
    EXPECT_EQ(LastComError, 0);
    EXPECT_EQ(uart_.divisor(), c.divisor) << c.speed;
    int32_t speed;
    uint8_t parity, data, stop;
    PortOps.GetLineParams(port, speed, parity, data, stop, true);
    EXPECT_EQ(speed, c.speed);
  }
}

TEST_F(ComTest, RefusedLineSettingsChangeNothing) {
  ComPort* port = Open();
  struct Case {
    int32_t speed;
    uint8_t parity, data, stop;
    uint16_t status;
  } cases[] = {
      {115201, 0, 8, 1, 18903}, {9, 0, 8, 1, 18903},    {1, 0, 8, 1, 18903},
      {-300, 0, 8, 1, 18903},   {9600, 5, 8, 1, 18904}, {9600, 0, 4, 1, 18904},
      {9600, 0, 9, 1, 18904},   {9600, 0, 8, 3, 18904}, {0, 0, 8, 0, 18904},
  };
  for (const Case& c : cases) {
    Snapshot before(port);
    PortOps.SetLineParams(port, c.speed, c.parity, c.data, c.stop);
    EXPECT_EQ(LastComError, c.status) << c.speed;
    EXPECT_TRUE(before.Same(port)) << c.speed;
    EXPECT_EQ(uart_.divisor(), 1);
    EXPECT_EQ(uart_.lineControl(), 0x03);
  }
}

TEST_F(ComTest, SpeedZeroChangesOnlyTheFraming) {
  ComPort* port = Open();
  PortOps.SetLineParams(port, 0, 4, 5, 2);  // space parity, 5 bits, 2 stop bits
  EXPECT_EQ(uart_.divisor(), 1);
  EXPECT_EQ(uart_.lineControl(), 0x3C);
  EXPECT_EQ(port->Baud, 115200);
}

TEST_F(ComTest, LineSettingsReadFromTheHardware) {
  ComPort* port = Open();
  struct Case {
    uint16_t divisor;
    uint8_t lcr;
    int32_t speed;
    uint8_t parity, data, stop;
  } cases[] = {
      {0, 0x03, 115200, 0, 8, 1},  // divisor 0 reads as the full clock
      {12, 0x0A, 9600, 1, 7, 1},  {96, 0x1F, 1200, 2, 8, 2},  {1, 0x28, 115200, 3, 5, 1},
      {1, 0x39, 115200, 4, 6, 1}, {1, 0x10, 115200, 0, 5, 1},  // stick bit without parity enable:
                                                               // none
  };
  for (const Case& c : cases) {
    uart_.Preset(c.divisor, c.lcr, uart_.modemControl());
    int32_t speed;
    uint8_t parity, data, stop;
    PortOps.GetLineParams(port, speed, parity, data, stop, true);
    EXPECT_EQ(speed, c.speed) << int(c.lcr);
    EXPECT_EQ(parity, c.parity) << int(c.lcr);
    EXPECT_EQ(data, c.data) << int(c.lcr);
    EXPECT_EQ(stop, c.stop) << int(c.lcr);
    EXPECT_EQ(port->Baud, c.speed);  // kept in the record as well
  }
}

TEST_F(ComTest, WrittenCharactersReachTheLine) {
  ComPort* port = Open();
  for (char c : std::string("HELLO, WORLD")) PortOps.WriteChar(port, uint8_t(c));
  Pump();
  EXPECT_EQ(line_.sent, "HELLO, WORLD");
  EXPECT_EQ(port->OutCount, 0);
  EXPECT_TRUE(port->TxIdle);
  EXPECT_TRUE(TransmitterEmpty(port));
}

TEST_F(ComTest, FullTransmitRingRefusesTheCharacter) {
  ComPort* port = Open(10);
  line_.room = 0;  // full: each character takes its time on the wire, which stands still here
  // The first goes into the shift register, the second into the holding register, ten more
  // fill the ring.
  for (char c : std::string("0123456789AB")) PortOps.WriteChar(port, uint8_t(c));
  EXPECT_EQ(LastComError, 0);
  EXPECT_FALSE(PortOps.TxRoom(port));
  PortOps.WriteChar(port, 'X');
  EXPECT_EQ(LastComError, 12921);
  EXPECT_EQ(port->OutCount, 10);
  line_.room = 100;
  Pump();
  EXPECT_EQ(line_.sent, "0123456789AB");
}

TEST_F(ComTest, KickOnAnEmptyRingSendsNothing) {
  ComPort* port = Open();
  PortOps.KickTransmitter(port);
  Pump();
  EXPECT_EQ(line_.sent, "");
  EXPECT_EQ(port->OutCount, 0);
}

TEST_F(ComTest, LoopbackKeepsTheInterruptsOffTheBus) {
  ComPort* port = Open();
  pc::Out8(kBase + kMcr, port->McrShadow | kMcrLoop);
  for (char c : std::string("LOOP")) PortOps.WriteChar(port, uint8_t(c));
  Pump();
  // The first character went out and came back inside the UART; the handler never ran, so
  // the rest waits in the ring and nothing reached the receive ring.
  EXPECT_EQ(port->OutCount, 3);
  EXPECT_EQ(port->InCount, 0);
  EXPECT_EQ(pc::In8(kBase + kLsr) & kLsrDr, kLsrDr);
  EXPECT_EQ(pc::In8(kBase + kRbr), 'L');
  EXPECT_EQ(line_.sent, "");
  // Out of loopback the interrupts reach the PIC again and the rest goes to the line.
  pc::Out8(kBase + kMcr, port->McrShadow);
  Pump();
  EXPECT_EQ(line_.sent, "OOP");
}

TEST_F(ComTest, CharactersFromTheLineAreReceivedWithAndWithoutTheFifo) {
  const std::string text = "the quick brown fox jumps over the lazy dog";
  for (bool fifo : {false, true}) {
    if (fifo) SetUartFifo(kBase, true, 8);  // as door start-up leaves it
    ComPort* port = Open();
    for (char c : text) line_.incoming.push_back({uint8_t(c), 0});
    line_.Change(line_.inputs);
    for (int i = 0; i < 2000 && port->InCount < text.size(); ++i) pc::Idle();
    EXPECT_EQ(ReadAll(port), text) << fifo;
    EXPECT_EQ(port->LostCount, 0);
    PortOps.ClosePort(port);
  }
}

TEST_F(ComTest, LineErrorsAreReportedOnceInOrder) {
  ComPort* port = Open();
  struct Case {
    uint8_t errors;
    uint16_t first;
  } cases[] = {
      {kLsrPe, 12902}, {kLsrFe, 12903}, {kLsrPe | kLsrFe, 12902}, {kLsrBi, 0}, {0, 0},
  };
  for (const Case& c : cases) {
    Arrive("A", c.errors);
    Arrive("B");
    uint8_t ch = 0;
    PortOps.ReadChar(port, ch);
    EXPECT_EQ(ch, 'A');  // delivered all the same
    EXPECT_EQ(LastComError, c.first) << int(c.errors);
    PortOps.ReadChar(port, ch);
    EXPECT_EQ(ch, 'B');
    EXPECT_EQ(LastComError, 0) << int(c.errors);
  }
  // An overrun: a second character on the wire before the first was taken.
  {
    pc::InterruptGuard noInterrupts;
    uart_.ReceiveWire('1');
    uart_.ReceiveWire('2');
  }
  pc::Service();
  uint8_t ch = 0;
  PortOps.ReadChar(port, ch);
  EXPECT_EQ(LastComError, 12901);
  EXPECT_EQ(ch, '2');
}

TEST_F(ComTest, LineErrorSeenWhileReadingTheLineSettingsIsStillReported) {
  ComPort* port = Open();
  {
    pc::InterruptGuard noInterrupts;  // the handler does not see the status first
    uart_.ReceiveWire('P', kLsrPe);
    int32_t speed;
    uint8_t parity, data, stop;
    PortOps.GetLineParams(port, speed, parity, data, stop, true);
  }
  pc::Service();
  uint8_t ch = 0;
  PortOps.ReadChar(port, ch);
  EXPECT_EQ(ch, 'P');
  EXPECT_EQ(LastComError, 12902);
}

TEST_F(ComTest, RingOverflowIsCountedAndReportedOnce) {
  ComPort* port = Open(10);
  Arrive("0123456789ABCDE");
  EXPECT_EQ(port->InCount, 10);
  EXPECT_EQ(port->LostCount, 5);
  uint8_t ch = 0;
  PortOps.ReadChar(port, ch);
  EXPECT_EQ(ch, '0');
  EXPECT_EQ(LastComError, 12921);
  EXPECT_EQ(port->LostCount, 0);
  PortOps.ReadChar(port, ch);
  EXPECT_EQ(LastComError, 0);
  // A line error goes first; the loss follows on the next read.
  Arrive("XY");
  Arrive("Z", kLsrFe);
  PortOps.ReadChar(port, ch);
  EXPECT_EQ(LastComError, 12903);
  PortOps.ReadChar(port, ch);
  EXPECT_EQ(LastComError, 12921);
}

TEST_F(ComTest, EmptyRingReadGivesFFAndLeaves2922) {
  ComPort* port = Open();
  uint16_t hooked = 0;
  port->ErrorContext = &hooked;
  port->ErrorHook = [](void* context, uint16_t& code) { *static_cast<uint16_t*>(context) = code; };
  uint8_t ch = 'x';
  PortOps.ReadChar(port, ch);
  EXPECT_EQ(ch, 0xFF);
  EXPECT_EQ(LastComError, 2922);
  EXPECT_EQ(hooked, 12922);
}

TEST_F(ComTest, PeekAheadSeesWaitingCharactersAcrossTheRingEnd) {
  ComPort* port = Open(10);
  Arrive("abcdefgh");
  ReadAll(port);
  Arrive("0123456");  // wraps past the end of the ring
  struct Case {
    uint16_t position;
    uint8_t ch;
    uint16_t status;
  } cases[] = {{1, '0', 0},      {3, '2', 0},      {7, '6', 0},    {8, 0xFF, 2922},
               {10, 0xFF, 2922}, {11, '?', 18904}, {0, '?', 18904}};
  for (const Case& c : cases) {
    uint8_t ch = '?';
    PortOps.PeekAhead(port, ch, c.position);
    EXPECT_EQ(ch, c.ch) << c.position;
    EXPECT_EQ(LastComError, c.status) << c.position;
  }
  EXPECT_EQ(port->InCount, 7);
}

TEST_F(ComTest, QueryAndFlushBuffers) {
  ComPort* port = Open(50);
  line_.room = 0;
  Arrive("abc");
  for (char c : std::string("12345")) PortOps.WriteChar(port, uint8_t(c));
  uint16_t rxFree, txFree, rxUsed, txUsed;
  PortOps.QueryBuffers(port, rxFree, txFree, rxUsed, txUsed);
  EXPECT_EQ(rxUsed, 3);
  EXPECT_EQ(rxFree, 47);
  EXPECT_EQ(txUsed, 3);  // the first two are in the shift and holding registers
  EXPECT_EQ(txFree, 47);
  FlushInput(port);
  EXPECT_EQ(RxCount(port), 0);
  FlushOutput(port);
  EXPECT_EQ(port->OutCount, 0);
  line_.room = 100;
  Pump();
  EXPECT_EQ(line_.sent, "12");
}

TEST_F(ComTest, BreakGoesOutAsOneLongSpace) {
  ComPort* port = Open();
  PortOps.SendBreakSignal(port);
  EXPECT_EQ(LastComError, 0);
  Pump();
  EXPECT_EQ(line_.sent, std::string(1, '\0'));
  EXPECT_EQ(uart_.lineControl(), 0x03);  // break bit off again
}

}  // namespace
}  // namespace comm_test
