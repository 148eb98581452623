// The UART driver's view of the machine: type and presence probes, FIFO, saving and
// restoring a UART, the PS/2 test and the resource tables.
#include "comm/comm_test_fixture.h"

namespace comm_test {
namespace {

using Variant = pc::Uart16550::Variant;

// Checks the register-level driver functions against an emulated machine. The two ClassifyUart
// tests build their own machine, while the ComTest ones use the fixture's UART at kBase, feeding
// characters in on the wire side and reading the results from chip registers, vectors and tables.
// The resource tables and Com34Mode are global, so the table tests call UartDriverStartUp before
// each case to keep one row from affecting the next.
TEST(ClassifyUartTest, EachChipIsNamedAndItsFifoLeftAsFound) {
  struct Case {
    Variant variant;
    uint8_t type;
    const char* name;
  } cases[] = {
      {Variant::k8250, 1, "8250B"},
      {Variant::k16450, 2, "8250A/16450"},
      {Variant::k16550, 3, "16550"},
      {Variant::k16550A, 4, "16550A"},
  };
  for (const Case& c : cases) {
    for (bool fifoOn : {false, true}) {
      // A new machine and chip for each pass, so the FIFO setting of one case cannot reach the
      // next.
      pc::Machine machine(std::make_unique<pc::ManualClock>(kNoonUs));
      pc::MachineScope scope(machine);
      pc::Uart16550 uart(0x2F8, c.variant);
      machine.MapPorts(0x2F8, 8, &uart);
      if (fifoOn) SetUartFifo(0x2F8, true, 4);
      // Asked of the chip and not taken from fifoOn, because the older chips have no FIFO to turn
      // on.
      const bool fifoBefore = uart.fifoEnabled();
      EXPECT_EQ(ClassifyUart(0x2F8, true), c.type) << c.name;
      // This second call skips the presence probe, so the FIFO check below covers both ways of
      // calling.
      EXPECT_STREQ(UartTypeName(ClassifyUart(0x2F8, false)), c.name);
      EXPECT_EQ(uart.fifoEnabled(), fifoBefore) << c.name;
      // UartFifoOn wants both identification bits, so a 16550 reports false even with its FIFO
      // enabled.
      EXPECT_EQ(UartFifoOn(0x2F8), fifoBefore && c.type == 4) << c.name;
    }
  }
}

// With no device mapped, ClassifyUart stops at the presence probe and never gets to the scratch
// register test.
TEST(ClassifyUartTest, EmptyBusIsNoUart) {
  pc::Machine machine(std::make_unique<pc::ManualClock>(kNoonUs));
  pc::MachineScope scope(machine);
  EXPECT_FALSE(UartPresent(0x3F8));
  EXPECT_EQ(ClassifyUart(0x3F8, true), 0);
  EXPECT_STREQ(UartTypeName(0), "No UART");
}

// Each level is tested from both sides. Level 7 means a trigger of 4: three characters must leave
// no interrupt pending and the fourth must raise one.
TEST_F(ComTest, FifoTriggerLevels) {
  struct Case {
    uint8_t level;
    int trigger;  // characters that raise the received-data interrupt
  } cases[] = {{1, 1}, {3, 1}, {4, 4}, {7, 4}, {8, 8}, {13, 8}, {14, 14}, {200, 14}};
  pc::Out8(kBase + 1, 0x01);  // received-data interrupt, no port open
  for (const Case& c : cases) {
    SetUartFifo(kBase, true, c.level);
    while (pc::In8(kBase + 5) & 0x01) pc::In8(kBase);  // empty the FIFO
    EXPECT_TRUE(UartFifoOn(kBase));
    // Starts at 1 to send one character fewer than the trigger, which is none at all when the
    // trigger is 1.
    for (int i = 1; i < c.trigger; ++i) uart_.ReceiveWire('x');
    // The mask drops the FIFO bits at the top. 0x01 means nothing is pending and 0x04 means
    // received data.
    EXPECT_EQ(pc::In8(kBase + 2) & 0x0F, 0x01) << int(c.level);
    uart_.ReceiveWire('x');
    EXPECT_EQ(pc::In8(kBase + 2) & 0x0F, 0x04) << int(c.level);
  }
  // The 14 must have no effect, since a level counts only when the FIFO is being enabled.
  SetUartFifo(kBase, false, 14);
  EXPECT_FALSE(uart_.fifoEnabled());
}

TEST_F(ComTest, SaveAndRestoreUartRegisters) {
  // The two divisor bytes differ, 0x01 high and 0x80 low, so a save or restore that swapped them
  // would fail.
  uart_.Preset(0x0180, 0x1B, 0x0B);
  SetUartFifo(kBase, true, 8);
  pc::Out8(kBase + 1, 0x05);
  UartState state;
  SaveUartRegs(kBase, state);
  EXPECT_EQ(state.ier, 0x05);
  EXPECT_EQ(state.mcr, 0x0B);
  EXPECT_EQ(state.lcr, 0x1B);
  EXPECT_EQ(state.dll, 0x80);
  EXPECT_EQ(state.dlm, 0x01);
  EXPECT_EQ(state.iir & 0xC0, 0xC0);
  EXPECT_EQ(state.vector, pc::GetIntVec(0x0C));
  const pc::FarPtr vector = state.vector;

  // Every saved register is given a different value here, so the checks after the restore cannot
  // pass on leftovers.
  uart_.Preset(1, 0x03, 0);
  SetUartFifo(kBase, false, 0);
  pc::Out8(kBase + 1, 0);
  pc::SetIntVec(0x0C, pc::Far(0x1234, 0x5678));
  RestoreUartRegs(kBase, state);
  EXPECT_EQ(uart_.divisor(), 0x0180);
  EXPECT_EQ(uart_.lineControl(), 0x1B);
  EXPECT_EQ(uart_.modemControl(), 0x0B);
  EXPECT_EQ(pc::In8(kBase + 1), 0x05);
  EXPECT_TRUE(uart_.fifoEnabled());
  EXPECT_EQ(pc::GetIntVec(0x0C), vector);
  // COM3 shares the base of COM1 here: its vector is restored as well.
  UartBaseTable[2] = kBase;
  UartVectorTable[2] = 0x0D;
  pc::SetIntVec(0x0D, pc::Far(1, 1));
  RestoreUartRegs(kBase, state);
  EXPECT_EQ(pc::GetIntVec(0x0D), vector);
}

// The order is save, silence, restore, enable. The state is saved while the port is open, so it
// holds the driver's own handler and not the vector found at open.
TEST_F(ComTest, SilencedPortAroundAShell) {
  ComPort* port = Open();
  const pc::FarPtr handler = pc::GetIntVec(0x0C);
  UartState state;
  PortOps.SaveHwState(port, state);
  PortOps.DisablePortIrq(port, true);
  // The vector is the one saved when the port was opened, not the one in the local state.
  EXPECT_EQ(pc::GetIntVec(0x0C), port->SavedState.vector);
  // Bit 4 is IRQ 4, masked at the controller. The next check sees that OUT2, which gates the
  // UART's interrupt line, is off as well.
  EXPECT_EQ(machine_.Pics().primary.imr & 0x10, 0x10);
  EXPECT_EQ(uart_.modemControl() & 0x08, 0);
  Arrive("lost in the shell");  // no interrupts while silenced
  EXPECT_EQ(port->InCount, 0);
  PortOps.RestoreHwState(port, state);
  PortOps.EnablePortIrq(port, true);
  EXPECT_EQ(pc::GetIntVec(0x0C), handler);
  Arrive("back");
  // Only the new text is read, so nothing sent while the port was silenced turns up in the ring.
  EXPECT_EQ(ReadAll(port), "back");
}

TEST_F(ComTest, Ps2TestFollowsTheBios) {
  EXPECT_FALSE(IsPs2Machine());
  pc::SetPs2Machine(true);
  EXPECT_TRUE(IsPs2Machine());
  pc::SetPs2Machine(false);
}

// Modes 0 and 1 are each paired with the opposite machine type, which shows that they do not ask
// the BIOS. Mode 2 is run with both.
TEST_F(ComTest, Com34ModeChoosesTheThirdAndFourthPortsEntries) {
  struct Case {
    uint8_t mode;
    bool ps2;
    uint16_t com3, com4;
    uint8_t irq3;
  } cases[] = {
      {0, false, 0x3220, 0x3228, 3},
      {1, true, 0x3E8, 0x2E8, 4},
      {2, false, 0x3E8, 0x2E8, 4},
      {2, true, 0x3220, 0x3228, 3},
  };
  for (const Case& c : cases) {
    UartDriverStartUp();
    Com34Mode = c.mode;
    pc::SetPs2Machine(c.ps2);
    ComPort* port = nullptr;
    PortOps.OpenKeepLine(port, 2, 100, 100);  // nothing wired: only the tables change
    PortOps.OpenKeepLine(port, 3, 100, 100);
    // The opens fail because no UART answers, but the table entries are rewritten before the
    // probe, so they can still be checked.
    EXPECT_EQ(LastComError, 8906);
    EXPECT_EQ(UartBaseTable[2], c.com3) << int(c.mode) << c.ps2;
    EXPECT_EQ(UartBaseTable[3], c.com4) << int(c.mode) << c.ps2;
    EXPECT_EQ(UartIrqTable[2], c.irq3) << int(c.mode) << c.ps2;
  }
  pc::SetPs2Machine(false);
}

// IRQ 11 alone gives vector 0x73, and vector 0x0A alone gives IRQ 2. The last row gives both, 7
// and 0x60, and they are kept although neither follows from the other.
TEST_F(ComTest, SetUartResourcesFillsTheTables) {
  struct Case {
    uint8_t portNumber;
    uint16_t base;
    uint8_t irq, vector;
    uint16_t wantBase;
    uint8_t wantIrq, wantVector;
  } cases[] = {
      {0, 0x2E8, 0, 0, 0x2E8, 4, 0x0C},  {1, 0, 5, 0, 0x2F8, 5, 0x0D},
      {1, 0, 11, 0, 0x2F8, 11, 0x73},    {4, 0, 0, 0x0A, 0x4220, 2, 0x0A},
      {5, 0, 0, 0x77, 0x4228, 15, 0x77}, {6, 0x1000, 7, 0x60, 0x1000, 7, 0x60},
  };
  for (const Case& c : cases) {
    UartDriverStartUp();
    PortOps.SetUartResources(c.portNumber, c.base, c.irq, c.vector);
    EXPECT_EQ(LastComError, 0);
    EXPECT_EQ(UartBaseTable[c.portNumber], c.wantBase);
    EXPECT_EQ(UartIrqTable[c.portNumber], c.wantIrq);
    EXPECT_EQ(UartVectorTable[c.portNumber], c.wantVector);
    // None of these rows names port 2 or 3, so the mode stays at its start-up value. The call
    // after the loop does name one.
    EXPECT_EQ(Com34Mode, 2);
  }
  SetUartResources(3, 0x2E8, 3, 0);
  EXPECT_EQ(Com34Mode, 3);
}

// The rows cover port numbers past the tables, an IRQ above 15, and the vectors 0x20 and 0x05,
// which work out as IRQ 0xB8 and 0xFD.
TEST_F(ComTest, SetUartResourcesRefusesWhatTheTablesCannotHold) {
  struct Case {
    uint8_t portNumber, irq, vector;
  } cases[] = {{8, 4, 0}, {255, 0, 0}, {0, 16, 0}, {0, 0, 0x20}, {0, 0, 0x05}};
  for (const Case& c : cases) {
    UartDriverStartUp();
    SetUartResources(c.portNumber, 0x1234, c.irq, c.vector);
    EXPECT_EQ(LastComError, 18904) << int(c.portNumber) << " " << int(c.irq);
    // A base of 0x1234 was passed too, so a row for port 0 would show it here if the base were
    // stored before the check.
    EXPECT_EQ(UartBaseTable[0], 0x3F8);
    EXPECT_EQ(UartIrqTable[0], 4);
    EXPECT_EQ(UartVectorTable[0], 0x0C);
  }
}

}  // namespace
}  // namespace comm_test
