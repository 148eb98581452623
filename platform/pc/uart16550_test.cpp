#include "platform/pc/uart16550.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace pc {
namespace {

using namespace uart;

int64_t fakeNowUs = 1'000'000;
int64_t FakeNow() {
  return fakeNowUs;
}

// A line under the test's control.
struct FakeLine : SerialLine {
  std::deque<std::pair<uint8_t, uint8_t>> incoming;
  std::vector<uint8_t> sent;
  size_t room = 1000;
  uint8_t inputs = kMsrCts | kMsrDsr | kMsrDcd;
  std::vector<uint8_t> outputs;
  std::vector<std::pair<uint16_t, uint8_t>> settings;

  size_t TxRoom() override { return room; }
  void Send(uint8_t byte) override {
    sent.push_back(byte);
    if (room) --room;
  }
  bool Receive(uint8_t& byte, uint8_t& errors) override {
    if (incoming.empty()) return false;
    byte = incoming.front().first;
    errors = incoming.front().second;
    incoming.pop_front();
    return true;
  }
  bool MayHoldReceived() override { return !incoming.empty(); }
  uint8_t ModemInputs() override { return inputs; }
  void SetModemOutputs(uint8_t mcr) override { outputs.push_back(mcr); }
  void SetLineControl(uint16_t divisor, uint8_t lcr) override {
    settings.push_back({divisor, lcr});
  }
  void Arrive(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) incoming.push_back({b, 0});
    NotifyListener();
  }
  void Change(uint8_t newInputs) {
    inputs = newInputs;
    NotifyListener();
  }
};

constexpr uint16_t kBase = 0x3F8;

class UartTest : public ::testing::Test {
 protected:
  UartTest() : scope_(machine_), irq_(machine_.Pics(), 4), uart_(kBase) {
    fakeNowUs = 1'000'000;
    uart_.SetTimeSource(FakeNow);
    machine_.MapPorts(kBase, 8, &uart_);
    uart_.ConnectIrq(&irq_);
    uart_.AttachLine(&line_);
    SetSpeed(1, 0x03);  // 115200 8N1: 86.8 us a character
  }

  uint8_t Reg(uint8_t offset) { return In8(uint16_t(kBase + offset)); }
  void Set(uint8_t offset, uint8_t value) { Out8(uint16_t(kBase + offset), value); }
  void SetSpeed(uint16_t divisor, uint8_t lcr) {
    Set(kLcr, kLcrDlab);
    Set(kDll, uint8_t(divisor));
    Set(kDlm, uint8_t(divisor >> 8));
    Set(kLcr, lcr);
  }
  void Advance(int64_t us) {
    fakeNowUs += us;
    uart_.Service({});
  }

  Machine machine_;
  MachineScope scope_;
  IrqWire irq_;
  FakeLine line_;
  Uart16550 uart_;
};

TEST_F(UartTest, DivisorLatchSharesOffsetsWithDataAndTellsTheLineOnce) {
  SetSpeed(0x0180, 0x1B);  // 300 baud, 8 data bits, even parity
  Set(kIer, 0x05);
  Set(kLcr, 0x1B | kLcrDlab);
  EXPECT_EQ(Reg(kDll), 0x80);
  EXPECT_EQ(Reg(kDlm), 0x01);
  Set(kLcr, 0x1B);
  EXPECT_EQ(Reg(kIer), 0x05);
  EXPECT_EQ(uart_.divisor(), 0x0180);
  // The first setting and the 300 baud one; the repeated LCR write changes nothing.
  ASSERT_EQ(line_.settings.size(), 2u);
  EXPECT_EQ(line_.settings[1], std::make_pair(uint16_t(0x0180), uint8_t(0x1B)));
  Set(kIer, 0xFF);
  EXPECT_EQ(Reg(kIer), 0x0F);  // only the four enable bits exist
  Set(kMcr, 0xFF);
  EXPECT_EQ(Reg(kMcr), 0x1F);
}

TEST_F(UartTest, CharacterTimeFollowsSpeedAndFraming) {
  struct Case {
    uint16_t divisor;
    uint8_t lcr;
    int64_t ns;
  } cases[] = {
      {1, 0x03, 86'805},         // 10 bits at 115200
      {12, 0x03, 1'041'666},     // 9600
      {1, 0x1F, 104'166},        // 8E2: 12 bits
      {1, 0x00, 60'763},         // 5N1: 7 bits
      {0, 0x03, 5'688'888'888},  // divisor 0 counts as 65536
  };
  for (const Case& c : cases) {
    SetSpeed(c.divisor, c.lcr);
    EXPECT_EQ(uart_.CharTimeNs(), c.ns) << c.divisor << " " << int(c.lcr);
  }
}

TEST(UartVariantTest, ProbesSeeTheChipAsBuilt) {
  struct Case {
    Uart16550::Variant variant;
    bool scratch;
    uint8_t fifoBits;  // IIR bits 6-7 after FCR C1h
  } cases[] = {
      {Uart16550::Variant::k8250, false, 0x00},
      {Uart16550::Variant::k16450, true, 0x00},
      {Uart16550::Variant::k16550, true, 0x80},
      {Uart16550::Variant::k16550A, true, 0xC0},
  };
  for (const Case& c : cases) {
    Machine machine;
    MachineScope scope(machine);
    Uart16550 uart(0x2F8, c.variant);
    machine.MapPorts(0x2F8, 8, &uart);
    // The presence tests: no stray bits in IER, IIR and MCR; IER reads back what was written.
    EXPECT_EQ(In8(0x2F9) & 0xF0, 0);
    EXPECT_EQ(In8(0x2FA) & 0x30, 0);
    EXPECT_EQ(In8(0x2FC) & 0xE0, 0);
    Out8(0x2F9, 0);
    EXPECT_EQ(In8(0x2F9), 0);
    Out8(0x2FF, 0xF0);
    EXPECT_EQ(In8(0x2FF) == 0xF0, c.scratch);
    Out8(0x2FA, 0xC1);
    EXPECT_EQ(In8(0x2FA) & 0xC0, c.fifoBits);
    Out8(0x2FA, 0x00);
    EXPECT_EQ(In8(0x2FA) & 0xC0, 0);
  }
}

TEST_F(UartTest, InterruptsComeByPriorityAndEachReadClearsItsCause) {
  Set(kFcr, kFcrEnable);  // trigger level 1
  Set(kMcr, kMcrOut2 | kMcrDtr);
  line_.Change(kMsrDsr | kMsrDcd);  // CTS dropped: a modem-status cause
  uart_.ReceiveWire('A', kLsrPe);
  line_.Arrive({'B'});
  // The holding register is empty when its interrupt is enabled: THRE is pending at once.
  Set(kIer, 0x0F);
  const uint8_t f = kIirFifo;
  EXPECT_TRUE(irq_.level());
  EXPECT_EQ(Reg(kIir), f | kIirLineStatus);
  EXPECT_EQ(Reg(kLsr) & (kLsrDr | kLsrPe), kLsrDr | kLsrPe);
  EXPECT_EQ(Reg(kIir), f | kIirRxData);
  EXPECT_EQ(Reg(kRbr), 'A');
  EXPECT_EQ(Reg(kIir), f | kIirRxData);
  EXPECT_EQ(Reg(kRbr), 'B');
  EXPECT_EQ(Reg(kIir), f | kIirThre);  // reading IIR has cleared THRE
  EXPECT_EQ(Reg(kIir), f | kIirModem);
  EXPECT_EQ(Reg(kMsr), kMsrDsr | kMsrDcd | kMsrDcts);
  EXPECT_EQ(Reg(kMsr), kMsrDsr | kMsrDcd);
  EXPECT_EQ(Reg(kIir), f | kIirNone);
  EXPECT_FALSE(irq_.level());
}

TEST_F(UartTest, Out2GatesTheInterruptLine) {
  Set(kIer, kIerRxData);
  line_.Arrive({'x'});
  EXPECT_FALSE(irq_.level());
  EXPECT_EQ(machine_.Pics().primary.irr & 0x10, 0);
  Set(kMcr, kMcrOut2);
  EXPECT_TRUE(irq_.level());
  EXPECT_EQ(machine_.Pics().primary.irr & 0x10, 0x10);
  // Disabling and re-enabling the interrupts makes a fresh edge while a cause is pending.
  machine_.Pics().primary.irr = 0;
  Set(kIer, 0);
  EXPECT_FALSE(irq_.level());
  Set(kIer, kIerRxData);
  EXPECT_EQ(machine_.Pics().primary.irr & 0x10, 0x10);
  // In loopback the pin is held inactive whatever OUT2 says; the chip still has its cause.
  Set(kMcr, kMcrOut2 | kMcrLoop);
  EXPECT_FALSE(irq_.level());
  EXPECT_EQ(Reg(kIir) & 0x0F, kIirRxData);
  Set(kMcr, kMcrOut2);
  EXPECT_TRUE(irq_.level());
}

TEST(IrqWireTest, TwoChipsOnOneLineShareIt) {
  Machine machine;
  MachineScope scope(machine);
  IrqWire wire(machine.Pics(), 3);
  Uart16550 com2(0x2F8), com4(0x2E8);
  machine.MapPorts(0x2F8, 8, &com2);
  machine.MapPorts(0x2E8, 8, &com4);
  com2.ConnectIrq(&wire);
  com4.ConnectIrq(&wire);
  for (uint16_t base : {0x2F8, 0x2E8}) {
    Out8(uint16_t(base + kMcr), kMcrOut2);
    Out8(uint16_t(base + kIer), kIerThre);
  }
  EXPECT_TRUE(wire.level());
  In8(0x2FA);  // COM2's THRE read away: COM4 still holds the line
  EXPECT_TRUE(wire.level());
  In8(0x2EA);
  EXPECT_FALSE(wire.level());
}

TEST_F(UartTest, FifoTriggerLevelsAndTheCharacterTimeout) {
  for (uint8_t fcr : {0x01, 0x41, 0x81, 0xC1}) {
    constexpr int kLevels[4] = {1, 4, 8, 14};
    int trigger = kLevels[fcr >> 6];
    Set(kFcr, fcr | kFcrClearRx);
    Set(kIer, kIerRxData);
    Set(kMcr, kMcrOut2);
    for (int i = 0; i < trigger - 1; ++i) uart_.ReceiveWire(uint8_t('a' + i));
    EXPECT_EQ(Reg(kIir), kIirFifo | kIirNone) << trigger;
    uart_.ReceiveWire('z');
    EXPECT_EQ(Reg(kIir), kIirFifo | kIirRxData) << trigger;
    EXPECT_EQ(Reg(kRbr), trigger == 1 ? 'z' : 'a');
    if (trigger == 1) continue;
    // Below the trigger the rest waits for four character times without activity.
    Advance(4 * 86);
    EXPECT_EQ(Reg(kIir), kIirFifo | kIirNone) << trigger;
    Advance(4);
    EXPECT_EQ(Reg(kIir), kIirFifo | kIirTimeout) << trigger;
    Reg(kRbr);  // a read restarts the timer
    EXPECT_EQ(Reg(kIir), kIirFifo | kIirNone) << trigger;
  }
}

// Keys from a line that is not paced are reported as soon as the line holds no more; a paced
// line's receiver waits four character times after the last one.
TEST_F(UartTest, CharacterTimeoutAfterTheLastCharacterOfALine) {
  for (bool paced : {false, true}) {
    uart_.SetPaced(paced);
    Set(kFcr, 0xC1 | kFcrClearRx);
    Set(kIer, kIerRxData);
    Set(kMcr, kMcrOut2);
    Advance(1000);
    line_.Arrive({'k', 'e'});
    EXPECT_EQ(Reg(kIir), kIirFifo | kIirNone) << paced;  // 'e' is still on the wire
    Advance(87);
    EXPECT_EQ(Reg(kIir), kIirFifo | (paced ? kIirNone : kIirTimeout)) << paced;
    Advance(4 * 87);
    EXPECT_EQ(Reg(kIir), kIirFifo | kIirTimeout) << paced;
    EXPECT_EQ(Reg(kRbr), 'k');
    EXPECT_EQ(Reg(kRbr), 'e');
    EXPECT_EQ(Reg(kIir), kIirFifo | kIirNone) << paced;
  }
}

TEST_F(UartTest, ReceiveErrorsAndOverrunAreLatchedUntilLsrIsRead) {
  // Character mode: a second character overwrites the first.
  uart_.ReceiveWire('1');
  uart_.ReceiveWire('2', kLsrFe);
  EXPECT_EQ(Reg(kLsr), kLsrDr | kLsrOe | kLsrFe | kLsrThre | kLsrTemt);
  EXPECT_EQ(Reg(kLsr), kLsrDr | kLsrThre | kLsrTemt);
  EXPECT_EQ(Reg(kRbr), '2');
  EXPECT_EQ(Reg(kRbr), '2');  // the buffer register keeps the last character
  EXPECT_EQ(Reg(kLsr) & kLsrDr, 0);
  // FIFO mode: the seventeenth character is lost, the sixteen stay.
  Set(kFcr, kFcrEnable);
  for (int i = 0; i < 17; ++i) uart_.ReceiveWire(uint8_t(i), i == 3 ? kLsrBi : 0);
  EXPECT_EQ(Reg(kLsr), kLsrDr | kLsrOe | kLsrThre | kLsrTemt | kLsrFifoError);
  for (int i = 0; i < 16; ++i) {
    uint8_t lsr = Reg(kLsr);
    EXPECT_EQ(bool(lsr & kLsrBi), i == 3) << i;  // shown with its character at the top
    EXPECT_EQ(bool(lsr & kLsrFifoError), i <= 3) << i;
    EXPECT_EQ(Reg(kRbr), i);
  }
  EXPECT_EQ(Reg(kLsr) & kLsrDr, 0);
}

TEST_F(UartTest, LoopbackWiresTransmitterToReceiverAndOutputsToInputs) {
  Set(kMcr, kMcrDtr | kMcrRts | kMcrOut2);
  Reg(kMsr);
  line_.outputs.clear();
  Set(kMcr, kMcrLoop | kMcrDtr | kMcrOut1);
  EXPECT_EQ(line_.outputs, std::vector<uint8_t>{0});  // the pins go inactive
  // DTR->DSR stays, RTS->CTS drops, OUT1->RI rises, OUT2->DCD drops.
  EXPECT_EQ(Reg(kMsr), kMsrDsr | kMsrRi | kMsrDcts | kMsrDdcd);
  Set(kMcr, kMcrLoop | kMcrDtr);
  EXPECT_EQ(Reg(kMsr), kMsrDsr | kMsrTeri);
  line_.Arrive({'L'});  // the receiver input is disconnected: this waits on the line
  Set(kThr, 'H');
  EXPECT_EQ(Reg(kRbr), 'H');
  Set(kThr, 'i');
  Set(kThr, '!');
  EXPECT_EQ(Reg(kLsr) & kLsrOe, kLsrOe);
  Set(kLcr, 0x03 | kLcrBreak);
  EXPECT_EQ(Reg(kLsr) & kLsrBi, kLsrBi);
  Set(kLcr, 0x03);
  EXPECT_TRUE(line_.sent.empty());
  Set(kMcr, kMcrDtr);
  EXPECT_EQ(line_.outputs.back(), kMcrDtr);
  Reg(kRbr);
  EXPECT_EQ(Reg(kRbr), 'L');
}

TEST_F(UartTest, FullLineSlowsTheTransmitterToTheProgrammedSpeed) {
  Set(kIer, kIerThre);
  Set(kMcr, kMcrOut2);
  Reg(kIir);
  SetSpeed(12, 0x03);  // 9600: 1041.7 us
  line_.room = 1;
  Set(kThr, 'a');  // the line had room: at once
  EXPECT_EQ(Reg(kLsr) & (kLsrThre | kLsrTemt), kLsrThre | kLsrTemt);
  EXPECT_EQ(Reg(kIir), kIirThre);
  // Full: the holding register still empties into the shift register at once, and each
  // character takes its time on the wire; the line is given every one.
  Set(kThr, 'b');
  EXPECT_EQ(Reg(kLsr) & (kLsrThre | kLsrTemt), kLsrThre);
  EXPECT_EQ(Reg(kIir), kIirThre);
  Set(kThr, 'c');
  EXPECT_EQ(Reg(kLsr) & kLsrThre, 0);
  Advance(1042);
  EXPECT_EQ(line_.sent, (std::vector<uint8_t>{'a', 'b'}));
  EXPECT_EQ(Reg(kLsr) & (kLsrThre | kLsrTemt), kLsrThre);
  Advance(1042);
  EXPECT_EQ(line_.sent, (std::vector<uint8_t>{'a', 'b', 'c'}));
  EXPECT_EQ(Reg(kLsr) & kLsrTemt, kLsrTemt);
  line_.room = 5;  // room again: at once
  Set(kThr, 'd');
  EXPECT_EQ(line_.sent.back(), 'd');
}

TEST_F(UartTest, PacedTransmitterTakesOneCharacterTimeEach) {
  uart_.SetPaced(true);
  SetSpeed(12, 0x03);  // 9600: 1041.7 us
  Set(kThr, 'a');
  Set(kThr, 'b');  // 'a' is in the shift register, 'b' in the holding register
  EXPECT_EQ(Reg(kLsr) & (kLsrThre | kLsrTemt), 0);
  Advance(1041);
  EXPECT_TRUE(line_.sent.empty());
  Advance(1);
  EXPECT_EQ(line_.sent, std::vector<uint8_t>{'a'});
  EXPECT_EQ(Reg(kLsr) & (kLsrThre | kLsrTemt), kLsrThre);
  // Late service makes no burst beyond the speed: the second ends one character later.
  Advance(5000);
  EXPECT_EQ(line_.sent, (std::vector<uint8_t>{'a', 'b'}));
  EXPECT_EQ(Reg(kLsr) & kLsrTemt, kLsrTemt);
  std::vector<pollfd> fds;
  int64_t timeout = 1'000'000;
  Set(kThr, 'c');
  uart_.PreparePoll(fds, timeout);
  EXPECT_EQ(timeout, 1042);  // the idle point wakes when the character has gone
}

// A program that answers the transmitter interrupt late, as one on a busy host does, loses
// no line time: what it writes then starts when the wire became free, so the line keeps its
// speed; after a long delay a FIFO's worth catches up, no more.
TEST_F(UartTest, PacedTransmitterKeepsItsSpeedWhenTheInterruptIsAnsweredLate) {
  uart_.SetPaced(true);
  SetSpeed(12, 0x03);  // 9600: 1041.7 us
  Set(kIer, kIerThre);
  const std::string text(40, 'x');
  size_t written = 0;
  const auto answer = [&] {  // a driver's transmitter interrupt: refill while there is room
    while (written < text.size() && (Reg(kLsr) & kLsrThre)) Set(kThr, uint8_t(text[written++]));
  };
  answer();
  Advance(5000);
  answer();
  EXPECT_EQ(line_.sent.size(), 4u);  // 4167 us of the 5000 carried whole characters
  Advance(209);                      // and the next one comes a character time after the fourth
  EXPECT_EQ(line_.sent.size(), 5u);
  answer();
  Advance(1'000'000);
  answer();
  EXPECT_EQ(line_.sent.size(), 6u + kFifoSize);
}

TEST_F(UartTest, ReceiverTakesNoMoreThanTheWireCarries) {
  Set(kFcr, 0xC1);
  SetSpeed(12, 0x03);
  for (int i = 0; i < 40; ++i) line_.incoming.push_back({uint8_t(i), 0});
  line_.Arrive({});
  // A FIFO's worth, and never more than the FIFO holds; the rest waits on the line.
  EXPECT_EQ(line_.incoming.size(), 39u);  // the first character arrives at once
  Advance(15 * 1042);
  EXPECT_EQ(line_.incoming.size(), 24u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Reg(kRbr), i);
  EXPECT_EQ(line_.incoming.size(), 24u);  // reading fast does not make the wire faster
  Advance(1042);
  EXPECT_EQ(Reg(kLsr) & kLsrDr, kLsrDr);
  EXPECT_EQ(line_.incoming.size(), 23u);
  // Nothing was lost on the way.
  EXPECT_EQ(Reg(kLsr) & kLsrOe, 0);
  EXPECT_EQ(Reg(kRbr), 16);
}

}  // namespace
}  // namespace pc
