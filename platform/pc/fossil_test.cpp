#include "platform/pc/fossil.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/pc/bda.h"
#include "platform/pc/bios.h"
#include "platform/pc/clock.h"
#include "platform/pc/uart16550.h"

namespace pc {
namespace {

using namespace uart;

// Send does not use up room, so a test sets it to zero to block the line or leaves it ample.
// Receive has nothing to give, because input enters by ReceiveWire instead.
struct FakeLine : SerialLine {
  std::string sent;
  size_t room = 1'000'000;
  uint8_t inputs = kMsrCts | kMsrDsr | kMsrDcd;
  uint8_t mcr = 0;

  size_t TxRoom() override { return room; }
  void Send(uint8_t byte) override { sent += char(byte); }
  bool Receive(uint8_t&, uint8_t&) override { return false; }
  uint8_t ModemInputs() override { return inputs; }
  void SetModemOutputs(uint8_t outputs) override { mcr = outputs; }
  // The new inputs are stored before the listener is told, so it finds them when it looks.
  void Change(uint8_t newInputs) {
    inputs = newInputs;
    NotifyListener();
  }
  void Roomy() {
    room = 1'000'000;
    NotifyListener();
  }
};

constexpr uint16_t kBase = 0x2F8;
// Noon is half a day from midnight, where the tick count starts again, so subtracting two tick
// counts gives the time between them.
constexpr int64_t kNoonUs = (20'809LL * 86'400 + 12 * 3600) * 1'000'000;

// COM2 wired to a line the test controls, the FOSSIL resident with FOSSIL port 1 on it.
class FossilTest : public ::testing::Test {
 protected:
  FossilTest()
      : machine_(std::make_unique<ManualClock>(kNoonUs, 10'000)),
        scope_(machine_),
        irq3_(machine_.Pics(), 3),
        uart_(kBase) {
    InstallBios(machine_);
    machine_.MapPorts(kBase, 8, &uart_);
    uart_.ConnectIrq(&irq3_);
    uart_.AttachLine(&line_);
    uart_.SetTimeSource([] { return M().Time().LocalUs(); });  // the wire's time too
    uart_.Preset(12, 0x03, kMcrDtr | kMcrRts);  // 9600 8N1, as the host left it
    machine_.AddIdleSource(&uart_);
  }
  // The driver goes and the idle source is unregistered while the machine is still current and the
  // UART still exists; the members are destroyed after this body.
  ~FossilTest() override {
    RemoveResidentFossil();
    machine_.RemoveIdleSource(&uart_);
  }

  // The test's UART is the second entry, hence FOSSIL port 1, the default of Call.
  void Install(FossilSettings settings = {}) {
    InstallResidentFossil({{0x3F8, 4}, {kBase, 3}}, settings);
  }
  Regs Call(uint8_t function, uint8_t al = 0, uint16_t port = 1) {
    Regs r;
    r.ax = uint16_t((function << 8) | al);
    r.dx = port;
    Intr(0x14, r);
    return r;
  }
  // Service after each byte lets a pending receive interrupt run before the next byte comes.
  void Arrive(const std::string& text) {
    for (char c : text) {
      uart_.ReceiveWire(uint8_t(c));
      Service();
    }
  }
  // The fixed number of rounds ends the loop even when flow control keeps output back.
  void Pump() {
    for (int i = 0; i < 20; ++i) Idle();
  }

  Machine machine_;
  MachineScope scope_;
  IrqWire irq3_;
  FakeLine line_;
  Uart16550 uart_;
};

TEST_F(FossilTest, InitializeAnswersTheSignatureOnlyWhenResidentAndForItsPorts) {
  EXPECT_EQ(Call(0x04).ax, 0x0400);  // nothing resident: the call comes back as it went
  Install();
  EXPECT_EQ(Call(0x04, 0, 7).ax, 0x0400);  // no such port
  // Cleared so that the check below sees what function 04h writes, not what Preset left.
  line_.mcr = 0;
  // IRQ 3 arrives at vector 0x08 + 3 = 0x0B.
  const FarPtr irq3Before = GetIntVec(0x0B);
  const Regs r = Call(0x04);
  EXPECT_EQ(r.ax, 0x1954);
  EXPECT_EQ(r.bl(), 0x1B);  // highest function
  EXPECT_EQ(r.bh(), 5);
  EXPECT_EQ(line_.mcr, kMcrDtr | kMcrRts | kMcrOut2);
  EXPECT_NE(GetIntVec(0x0B), irq3Before);  // its IRQ is the driver's
  EXPECT_EQ(uart_.divisor(), 12);          // the line as the host left it
  RemoveResidentFossil();
  EXPECT_EQ(Call(0x04).ax, 0x0400);
}

TEST_F(FossilTest, CharactersGoBothWaysThroughTheBuffers) {
  Install();
  Call(0x04);
  EXPECT_EQ(Call(0x03).ax, 0x60B8);  // room, all sent; carrier, DSR, CTS and bit 3
  Arrive("AB");
  EXPECT_EQ(Call(0x03).ah() & 0x01, 0x01);
  // Function 0Ch looks without taking, so the same 'A' comes again from 02h.
  EXPECT_EQ(Call(0x0C).ax, 'A');
  EXPECT_EQ(Call(0x02).ax, 'A');
  EXPECT_EQ(Call(0x02).ax, 'B');
  EXPECT_EQ(Call(0x0C).ax, 0xFFFF);
  for (char c : std::string("HI")) Call(0x01, uint8_t(c));
  EXPECT_EQ(Call(0x0B, '!').ax, 1);
  Pump();
  EXPECT_EQ(line_.sent, "HI!");
  EXPECT_EQ(Call(0x03).ah() & 0x60, 0x60);
  line_.Change(kMsrCts | kMsrDsr);
  EXPECT_EQ(Call(0x03).al(), 0x38);  // no carrier
}

// All sent only once the last character has left the UART's shift register too: a host that
// hangs up when it sees the status would cut that character off.
TEST_F(FossilTest, AllSentWaitsForTheShiftRegister) {
  Install();
  Call(0x04);
  line_.room = 0;  // the character takes its time on the wire
  Call(0x0B, 'X');
  EXPECT_EQ(Call(0x03).ah() & 0x60, 0x20);  // room, the holding register empty, not all sent
  EXPECT_EQ(line_.sent, "");
  Pump();
  EXPECT_EQ(line_.sent, "X");
  EXPECT_EQ(Call(0x03).ah() & 0x60, 0x60);
}

TEST_F(FossilTest, ReceiveWithWaitGivesUpAfterItsTicks) {
  Install({.receiveWaitTicks = 18});
  Call(0x04);
  const uint32_t before = bda::TickCount();
  EXPECT_EQ(Call(0x02).ax, 0xFFFF);
  // The wait may begin partway through a tick, so one tick more than the setting is allowed.
  const uint32_t waited = bda::TickCount() - before;
  EXPECT_GE(waited, 18u);
  EXPECT_LE(waited, 19u);
}

TEST_F(FossilTest, InformationBlockDescribesBuffersAndLine) {
  Install({.rxSize = 2048, .txSize = 512});
  Call(0x04);
  // RTS/CTS control has to be on before CTS drops, or the three characters would move on to the
  // UART and the free count would not be 512 - 3 = 509.
  Call(0x0F, 0x02);
  line_.Change(kMsrDsr | kMsrDcd);  // CTS down: output stays in the buffer
  for (char c : std::string("xyz")) Call(0x0B, uint8_t(c));
  Arrive("abc");
  // The fill reaches past the block's 19 bytes, and CX offers 21, so an untouched byte 19 shows
  // that the copy stops at the block's own size.
  for (uint16_t i = 0; i < 21; ++i) Poke8(0x2000, i, 0xFF);
  Regs r;
  r.ax = 0x1B00, r.dx = 1, r.cx = 21, r.es = 0x2000, r.di = 0;
  Intr(0x14, r);
  EXPECT_EQ(r.ax, 19);
  EXPECT_EQ(Peek16(0x2000, fossil_info::kSize), 19);
  EXPECT_EQ(Peek8(0x2000, fossil_info::kSpecVersion), 5);
  EXPECT_EQ(Peek16(0x2000, fossil_info::kRxSize), 2048);
  EXPECT_EQ(Peek16(0x2000, fossil_info::kRxFree), 2045);
  EXPECT_EQ(Peek16(0x2000, fossil_info::kTxSize), 512);
  EXPECT_EQ(Peek16(0x2000, fossil_info::kTxFree), 509);
  EXPECT_EQ(Peek8(0x2000, fossil_info::kSpeed), 0xE3);  // 9600, no parity, 1 stop, 8 bits
  EXPECT_EQ(Peek8(0x2000, 19), 0xFF);                   // nothing past the block
  const FarPtr ident = Peek32(0x2000, fossil_info::kIdent);
  EXPECT_NE(Peek8(SegOf(ident), OffOf(ident)), 0);
}

// The top three bits choose the rate and the low five go to the line control register as they are:
// 0x3A is 001 11010, so rate code 1 gives 38400, divisor 115200 / 38400 = 3, and 0x3A & 0x1F =
// 0x1A.
TEST_F(FossilTest, LineSettingsFollowTheLineByte) {
  struct Case {
    uint8_t line;
    uint16_t divisor;
    uint8_t lcr;
  };
  const Case cases[] = {
      {0xE3, 12, 0x03},   // 9600 8N1
      {0x3A, 3, 0x1A},    // 38400, even, 7 bits
      {0x0F, 6, 0x0F},    // 19200, odd, 2 stop bits, 8 bits
      {0x43, 384, 0x03},  // 300
  };
  Install();
  Call(0x04);
  for (const Case& c : cases) {
    Call(0x00, c.line);
    EXPECT_EQ(uart_.divisor(), c.divisor) << int(c.line);
    EXPECT_EQ(uart_.lineControl(), c.lcr) << int(c.line);
  }
}

TEST_F(FossilTest, FullTransmitBufferRefusesWithoutWait) {
  Install({.txSize = 4});
  Call(0x04);
  line_.room = 0;
  std::string taken;
  for (char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ")) {
    if (Call(0x0B, uint8_t(c)).ax == 1) taken += c;
  }
  EXPECT_EQ(Call(0x03).ah() & 0x20, 0);
  line_.Roomy();
  Pump();
  // What went out must match the accepted letters in order: a refused one leaves no trace and an
  // accepted one is not lost.
  EXPECT_EQ(line_.sent, taken);
  EXPECT_GE(taken.size(), 4u);  // the buffer, and what the UART itself holds
  EXPECT_LT(taken.size(), 26u);
}

TEST_F(FossilTest, RtsCtsHoldsOutputAndInput) {
  Install({.rxSize = 16});
  Call(0x04);
  Call(0x0F, 0x02);
  line_.Change(kMsrDsr | kMsrDcd);  // CTS down
  Call(0x01, 'A');
  Pump();
  EXPECT_EQ(line_.sent, "");
  line_.Change(kMsrCts | kMsrDsr | kMsrDcd);
  Pump();
  EXPECT_EQ(line_.sent, "A");

  Arrive("0123456789AB");  // three quarters of 16
  EXPECT_EQ(line_.mcr & kMcrRts, 0);
  // Eight reads leave 12 - 8 = 4 characters, exactly a quarter of 16, and RTS stays down; the
  // ninth leaves 3 and raises it.
  for (int i = 0; i < 8; ++i) Call(0x02);
  EXPECT_EQ(line_.mcr & kMcrRts, 0);  // not yet below a quarter
  Call(0x02);
  EXPECT_EQ(line_.mcr & kMcrRts, kMcrRts);
  Call(0x0F, 0x00);
}

TEST_F(FossilTest, XonXoffOnBothSides) {
  Install({.rxSize = 16});
  Call(0x04);
  // 0x09 joins kFlowXonTransmit and kFlowXonReceive, so the driver both obeys and sends the flow
  // characters.
  Call(0x0F, 0x09);
  Arrive("\x13");
  Call(0x01, 'A');
  Pump();
  EXPECT_EQ(line_.sent, "");
  Arrive("\x11");
  Pump();
  EXPECT_EQ(line_.sent, "A");
  EXPECT_EQ(Call(0x0C).ax, 0xFFFF);  // the flow characters are not input

  Arrive("0123456789AB");
  Pump();
  EXPECT_EQ(line_.sent, "A\x13");
  Call(0x0A);  // purged: the remote may go on
  Pump();
  EXPECT_EQ(line_.sent, "A\x13\x11");
}

TEST_F(FossilTest, DeinitializeLetsOutputGoAndKeepsDtr) {
  Install();
  const FarPtr before = GetIntVec(0x0B);
  Call(0x04);
  line_.room = 0;
  for (char c : std::string("BYE")) Call(0x01, uint8_t(c));
  // Set directly rather than by Roomy, so the listener hears nothing and function 05h has to get
  // the waiting output out itself.
  line_.room = 1'000'000;  // the line takes it again, unannounced
  Call(0x05);
  EXPECT_EQ(line_.sent, "BYE");
  // OUT2 is gone, while DTR and RTS stay up.
  EXPECT_EQ(line_.mcr, kMcrDtr | kMcrRts);
  EXPECT_EQ(GetIntVec(0x0B), before);
  EXPECT_EQ(Call(0x03).ax, 0x0300);  // no longer the driver's: handed on
}

}  // namespace
}  // namespace pc
