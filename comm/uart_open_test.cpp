// Opening and closing UART ports: the open table's status codes, what an open sets up on the
// UART, PIC and vector table, and what a close puts back.
#include <cstring>

#include "comm/comm_test_fixture.h"

namespace comm_test {
namespace {

using namespace pc::uart;

// Opens and closes ports on the emulated machine and compares the chip, interrupt masks, vector
// table, slots and driver heap before and after. Refused opens must leave all of these as they
// were, and a close must put them back. ComHeapUsed falling to zero shows that the record and both
// rings were freed. Most tests use port 0, whose vector is 0x0C and whose IRQ is 4, and the last
// one wires a second UART to IRQ 10.
TEST_F(ComTest, OpenRefusalsLeaveNothingBehind) {
  struct Case {
    uint8_t portNumber;
    uint16_t inSize, outSize;
    size_t heapLimit;
    uint16_t status;
  } cases[] = {
      {0, 9, 100, SIZE_MAX, 8901},
      {0, 100, 9, SIZE_MAX, 8901},
      {0, 65522, 100, SIZE_MAX, 8901},
      {0, 100, 65522, SIZE_MAX, 8901},
      {1, 100, 100, SIZE_MAX, 8906},            // COM2: nothing wired at 0x2F8
      {8, 100, 100, SIZE_MAX, 8906},            // no ninth COM port in the tables
      {0, 100, 100, sizeof(ComPort) + 150, 8},  // the record and one ring fit
      {0, 100, 100, sizeof(ComPort) - 1, 8},    // not even the record
  };
  const pc::FarPtr vector = pc::GetIntVec(0x0C);
  for (const Case& c : cases) {
    // The limit is set for each row, so that the last two rows fail at a chosen allocation while
    // the others have no limit.
    SetComHeapLimit(c.heapLimit);
    // Starts as a junk pointer, to show that a refused open sets it to null and does not just
    // leave it alone.
    ComPort* port = reinterpret_cast<ComPort*>(1);
    PortOps.OpenKeepLine(port, c.portNumber, c.inSize, c.outSize);
    EXPECT_EQ(LastComError, c.status) << int(c.portNumber) << " " << c.inSize << " " << c.outSize;
    EXPECT_EQ(port, nullptr);
    EXPECT_EQ(ComHeapUsed(), 0u);
    EXPECT_EQ(PortSlots[1], nullptr);
    EXPECT_EQ(pc::GetIntVec(0x0C), vector);
  }
}

// These are the smallest and largest sizes allowed. One step outside them, 9 and 65522, is refused
// in the test above.
TEST_F(ComTest, RingSizesAtTheLimitsAreAccepted) {
  for (uint16_t size : {10, 65521}) {
    ComPort* port = nullptr;
    PortOps.OpenKeepLine(port, 0, size, size);
    ASSERT_NE(port, nullptr) << size;
    EXPECT_EQ(port->InSize, size);
    // InEnd points one past the last byte, so the whole buffer belongs to the ring.
    EXPECT_EQ(port->InEnd - port->InBuf, size);
    PortOps.ClosePort(port);
    EXPECT_EQ(ComHeapUsed(), 0u);
  }
}

// All the opens use port 0, because an open does not refuse a UART that is already in use. Only
// the eight slots set the limit.
TEST_F(ComTest, NinthUartPortFindsNoSlot) {
  ComPort* ports[8] = {};
  for (ComPort*& port : ports) {
    PortOps.OpenKeepLine(port, 0, 100, 100);
    ASSERT_NE(port, nullptr);
  }
  for (int n = 1; n <= 8; ++n) {
    // Slots are given out from the lowest up, and the interrupt entry takes the same number.
    EXPECT_EQ(PortSlots[n], ports[n - 1]);
    EXPECT_EQ(ports[n - 1]->SlotIndex, n);
    EXPECT_EQ(ports[n - 1]->IrqEntry, n);
  }
  // The ninth open allocates its record and rings before it looks for a slot, so an unchanged
  // total proves that they were freed again.
  const size_t held = ComHeapUsed();
  ComPort* ninth = nullptr;
  PortOps.OpenKeepLine(ninth, 0, 100, 100);
  EXPECT_EQ(LastComError, 2900);
  EXPECT_EQ(ninth, nullptr);
  EXPECT_EQ(ComHeapUsed(), held);
  EXPECT_EQ(PortSlots[9], nullptr);
  // A closed port frees its slot for the next open.
  PortOps.ClosePort(ports[3]);
  PortOps.OpenKeepLine(ninth, 0, 100, 100);
  // ports[3] held slot 4, which is now the lowest free one.
  EXPECT_EQ(ninth->SlotIndex, 4);
}

TEST_F(ComTest, OpenKeepsTheLineAndStartsThePort) {
  const pc::FarPtr before = pc::GetIntVec(0x0C);
  ComPort* port = nullptr;
  PortOps.OpenKeepLine(port, 0, 100, 200);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(LastComError, 0);
  EXPECT_EQ(port->BaseAddr, 0x3F8);
  EXPECT_EQ(port->IntVector, 0x0C);
  EXPECT_EQ(port->IrqLine, 4);
  EXPECT_EQ(port->Options, 0x0077);
  // Speed and framing are read back from the chip: its divisor of 12 means 9600.
  EXPECT_EQ(port->Baud, 9600);
  EXPECT_EQ(port->DataBits, 8);
  EXPECT_EQ(port->Parity, 0);
  EXPECT_EQ(port->StopBits, 1);
  // The open clears this copy even though the framing fields were filled from the chip.
  EXPECT_EQ(port->LcrShadow, 0);
  EXPECT_TRUE(port->LookAhead);
  EXPECT_FALSE(port->Is8250B);
  // The earlier vector is kept in the record, which is where the close finds it.
  EXPECT_EQ(port->SavedState.vector, before);
  EXPECT_NE(pc::GetIntVec(0x0C), before);
  EXPECT_NE(pc::HandlerAt(pc::GetIntVec(0x0C)), nullptr);
  EXPECT_EQ(machine_.Pics().primary.imr & 0x10, 0);  // IRQ 4 unmasked
  EXPECT_EQ(uart_.modemControl() & kMcrOut2, kMcrOut2);
  EXPECT_EQ(uart_.divisor(), 12);  // the line was not touched
  PortOps.ClosePort(port);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(pc::GetIntVec(0x0C), before);
  // The mask bit of IRQ 4 is set again, so the controller passes no more requests from this line.
  EXPECT_EQ(machine_.Pics().primary.imr & 0x10, 0x10);
  EXPECT_EQ(ComHeapUsed(), 0u);
}

// The restore puts the saved modem control value back with DTR and RTS up, and only then does the
// drop option write zero. Without the option the lines stay as they were found.
TEST_F(ComTest, CloseRestoresTheUartThenDropsTheLinesUnlessTold) {
  for (bool dropLines : {true, false}) {
    uart_.Preset(48, 0x1B, kMcrDtr | kMcrRts);  // 2400 7E1, lines up
    ComPort* port = Open();
    // The fixture's open changes the divisor from 48 to 1, so finding 48 after the close proves
    // the restore.
    EXPECT_EQ(uart_.divisor(), 1);
    if (!dropLines) ClearPortOptions(port, OptDropLinesOnClose);
    PortOps.ClosePort(port);
    EXPECT_EQ(uart_.divisor(), 48);
    EXPECT_EQ(uart_.lineControl(), 0x1B);
    EXPECT_EQ(uart_.modemControl(), dropLines ? 0 : kMcrDtr | kMcrRts) << dropLines;
  }
}

TEST_F(ComTest, CloseOfNullPortIsIgnored) {
  ComPort* port = nullptr;
  // A leftover status, to show that even a close with nothing to do resets it.
  LastComError = 1234;
  PortOps.ClosePort(port);
  EXPECT_EQ(LastComError, 0);
}

TEST_F(ComTest, OpenWithLineSetsSpeedOptionsAndLines) {
  ComPort* port = nullptr;
  PortOps.OpenWithLine(port, 0, 2400, 2, 7, 2, 100, 100, 0x0047);
  ASSERT_NE(port, nullptr);
  // The divisor 48 stands for 2400.
  EXPECT_EQ(uart_.divisor(), 48);
  EXPECT_EQ(uart_.lineControl(), 0x1E);  // even parity, 7 bits, 2 stop bits
  EXPECT_EQ(port->Options, 0x0047);
  // OUT2 is on whatever the options say. DTR and RTS are up because the options include
  // OptRaiseLinesOnOpen.
  EXPECT_EQ(uart_.modemControl(), kMcrOut2 | kMcrDtr | kMcrRts);
  PortOps.ClosePort(port);
  // The caller's options are taken as given, OptSecondPic too; the IRQ's own controller is
  // still the one masked at close.
  PortOps.OpenWithLine(port, 0, 2400, 0, 8, 1, 100, 100, OptSecondPic | 0x0047);
  EXPECT_EQ(port->Options, OptSecondPic | 0x0047);
  PortOps.ClosePort(port);
  EXPECT_EQ(machine_.Pics().primary.imr & 0x10, 0x10);
  // Without OptRaiseLinesOnOpen both lines go down.
  PortOps.OpenWithLine(port, 0, 2400, 0, 8, 1, 100, 100, 0);
  EXPECT_EQ(uart_.modemControl(), kMcrOut2);
  PortOps.ClosePort(port);
  // A bad speed releases everything again.
  PortOps.OpenWithLine(port, 0, 115201, 0, 8, 1, 100, 100, 0x77);
  // The port is fully open by the time the speed is refused, so everything has to be undone, and
  // the line error must survive that clean-up.
  EXPECT_EQ(LastComError, 18903);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(ComHeapUsed(), 0u);
  EXPECT_EQ(PortSlots[1], nullptr);
}

TEST_F(ComTest, PortOnTheSecondControllerKeepsItsOptionAndEndsBothInterrupts) {
  FakeLine line2;
  pc::IrqWire irq10(machine_.Pics(), 10);
  pc::Uart16550 com2(0x2F8);
  machine_.MapPorts(0x2F8, 8, &com2);
  com2.ConnectIrq(&irq10);
  com2.AttachLine(&line2);
  SetUartResources(1, 0, 10, 0);
  // IRQ 10 is on the second controller, so its vector is 10 + 0x68 = 0x72.
  EXPECT_EQ(UartVectorTable[1], 0x72);
  ComPort* port = nullptr;
  PortOps.OpenWithLine(port, 1, 19200, 0, 8, 1, 100, 100, 0);
  ASSERT_NE(port, nullptr);
  // The caller passed no options, but the open keeps this bit because the handler needs it to end
  // interrupts on both controllers.
  EXPECT_EQ(port->Options, OptSecondPic);
  SetPortOptions(port, 0xFFFF);
  // Setting and then clearing every bit must still leave the one that follows from the IRQ.
  ClearPortOptions(port, 0xFFFF);
  EXPECT_EQ(port->Options, OptSecondPic);
  // IRQ 10 is bit 2 of the second controller. The first one's bit 2 is the cascade, through which
  // the second reaches the processor.
  EXPECT_EQ(machine_.Pics().secondary.imr & 0x04, 0);  // IRQ 10
  EXPECT_EQ(machine_.Pics().primary.imr & 0x04, 0);    // the cascade
  com2.ReceiveWire('Q');
  pc::Service();
  EXPECT_EQ(port->InCount, 1);
  // Nothing is left in service on either controller, so the handler ended the interrupt on both.
  EXPECT_EQ(machine_.Pics().primary.isr, 0);
  EXPECT_EQ(machine_.Pics().secondary.isr, 0);
  PortOps.ClosePort(port);
  EXPECT_EQ(machine_.Pics().secondary.imr & 0x04, 0x04);
  // com2 is local to this test, while the fixture's machine lives on after it, so the mapping must
  // go first.
  machine_.UnmapPorts(&com2);
}

}  // namespace
}  // namespace comm_test
