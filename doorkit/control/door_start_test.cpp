/*
 * Runs DoorStart against a simulated UART, wire and screen, with drop files written for the case,
 * and checks which way the call goes: local, remote through the UART or FOSSIL driver, or ended
 * with an exit code. Start-up works on globals such as doorState, doorPort, doorModem and
 * dos::ExitProc. Tests that start the door repeatedly therefore reset doorState before a run and
 * call UndoDoorStart after it. Where start-up may end the program, it runs inside EndOf, which
 * hands back the exit code.
 */
#include "doorkit/control/door_start.h"

#include <string>

#include "comm/comport.h"
#include "doorkit/control/uart_call_rig.h"
#include "platform/pc/crt.h"
#include "platform/pc/fossil.h"
#include "platform/pc/fossil_port.h"

namespace {

using control_test::UartCallRig;

using DoorStartTest = UartCallRig;

// Takes back what one case's start-up set up, for the next case: the port closed, the modem
// record freed, the rig's exit procedure in place again.
void UndoDoorStart() {
  if (doorPort) PortOps.ClosePort(doorPort);
  ModemFree(doorModem);
  // DoorStart saves whatever stands here as the procedure it replaced; left alone, the next run
  // would save DoorExitProc as its own predecessor.
  dos::ExitProc = control_test::EndAsException;
}

TEST_F(DoorStartTest, WithoutDropFilesTheDoorRunsLocallyWithDefaultColours) {
  DoorStart();
  EXPECT_EQ(dos::ExitProc, DoorExitProc);
  EXPECT_EQ(savedExitProc, control_test::EndAsException);
  EXPECT_TRUE(doorState.localMode);
  EXPECT_FALSE(doorState.carrierCheck);
  EXPECT_FALSE(AnyPortOpen());
  // The PC attribute numbers come out in ANSI order: 9 is blue plus the bright bit, so it gives
  // 1;34, and 14 gives 1;33.
  EXPECT_EQ(hostConfig.hostColours[0], "\x1B[0;37m");
  EXPECT_EQ(hostConfig.hostColours[1], "\x1B[0;1;34m");
  EXPECT_EQ(hostConfig.hostColours[2], "\x1B[0;1;37m");
  EXPECT_EQ(hostConfig.hostColours[3], "\x1B[0;34m");
  EXPECT_EQ(hostConfig.sysopChatColour, "\x1B[0;1;33m");
  EXPECT_EQ(hostConfig.callerChatColour, "\x1B[0;1;36m");
}

TEST_F(DoorStartTest, RemoteCallNeedsBothDropFilesAndNoLocalSwitch) {
  struct Case {
    bool userFile, hostConfig;
    std::vector<std::string> params;
    bool opened;
  };
  // Either file missing, or the local switch with both present, keeps the call local; the last row
  // alone opens the port.
  const Case cases[] = {
      {true, false, {}, false},
      {false, true, {}, false},
      {true, true, {"-L"}, false},
      {true, true, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.userFile << c.hostConfig << c.params.size());
    // Files from the previous case would otherwise still be found and turn a local case into a
    // remote one.
    std::filesystem::remove(dir_ / "PCEDOOR.DA0");
    std::filesystem::remove(dir_ / "EXPRESS.CF0");
    if (c.userFile) WriteRecord("PCEDOOR.DA0", RemoteCaller());
    if (c.hostConfig) WriteRecord("EXPRESS.CF0", HostConfig{});
    // Reading a drop file sets its loaded flag but a missing file does not clear it, so the flags
    // must start fresh.
    doorState = DoorState();
    // A local call never reaches OpenDoorPort, where this pointer is cleared, so an old value
    // would fail the check below.
    doorPort = nullptr;
    Params(c.params);
    DoorStart();
    EXPECT_EQ(doorPort != nullptr, c.opened);
    EXPECT_EQ(doorState.localMode, !c.opened);
    EXPECT_EQ(doorState.carrierCheck, c.opened);
    UndoDoorStart();
  }
}

TEST_F(DoorStartTest, OpenedPortKeepsTheHostsLineWithFifoFlowControlAndLinesUp) {
  HostConfig config{};
  // Differs from the default for this entry, 0;37, so the check at the end can tell whether the
  // defaults overwrote it.
  config.hostColours[0] = "\x1B[0;32m";
  BothDropFiles(RemoteCaller(2), config);
  DoorStart();
  ASSERT_NE(doorPort, nullptr);
  EXPECT_TRUE(uartPort);
  EXPECT_EQ(doorPort->PortNumber, 1);  // COM2
  EXPECT_EQ(doorPort->InSize, 5000);
  EXPECT_EQ(doorPort->OutSize, 5000);
  // Divisor 12 is 9600 bps on the standard PC UART clock, and 03h is 8 data bits, no parity and
  // one stop bit.
  EXPECT_EQ(uart_.divisor(), 12);  // the speed and line settings the host left
  EXPECT_EQ(uart_.lineControl(), 0x03);
  EXPECT_TRUE(uart_.fifoEnabled());
  // Bits 0 and 1 are DTR and RTS.
  EXPECT_EQ(LinesUp(), 0x03);
  EXPECT_EQ(doorPort->HwFullMark, 4000);
  EXPECT_EQ(doorPort->HwResumeMark, 500);
  EXPECT_EQ(doorPort->HwRxMask, 0x02);  // RTS held back when the receive side is full
  EXPECT_EQ(doorPort->HwTxMask, 0x10);  // sending waits for CTS
  ASSERT_NE(doorModem, nullptr);
  EXPECT_EQ(doorModem->Port, doorPort);
  // With this option left on, closing the port would drop the lines and the host would lose the
  // caller.
  EXPECT_FALSE(PortOptionsOn(doorPort, OptDropLinesOnClose));
  EXPECT_FALSE(PortOptionsOn(doorPort, OptFossilTxWait));
  EXPECT_EQ(hostConfig.hostColours[0], "\x1B[0;32m");  // the host's own colours stay
  EXPECT_EQ(wire_.sent, "");
}

TEST_F(DoorStartTest, HostsPortResourcesAreTakenWhenBothAreSet) {
  struct Case {
    uint8_t irq;
    uint16_t base;
    uint16_t wantBase;
    uint8_t wantIrq, wantVector;
  };
  // Vectors follow the controller: IRQ 5 gives 08h + 5 = 0Dh, IRQ 11 gives 68h + 0Bh = 73h.
  const Case cases[] = {
      {5, 0x2E0, 0x2E0, 5, 0x0D}, {11, 0x2E0, 0x2E0, 11, 0x73},
      {5, 0, 0x2F8, 3, 0x0B},  // only one of the two: the driver's defaults
      {0, 0x2E0, 0x2F8, 3, 0x0B}, {1, 0x2E0, 0x2F8, 3, 0x0B},  // the keyboard's line is no port's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.irq) << " " << c.base);
    // Puts the driver's default resources back; the rows expecting 2F8h would otherwise see the
    // 2E0h of an earlier row.
    UartDriverStartUp();
    HostConfig config{};
    config.portIrq = c.irq;
    config.portBase = c.base;
    BothDropFiles(RemoteCaller(2), config);
    doorState = DoorState();
    EndOf(DoorStart);  // no UART at 2E0h: that open fails, the tables are still changed
    EXPECT_EQ(UartBaseTable[1], c.wantBase);
    EXPECT_EQ(UartIrqTable[1], c.wantIrq);
    EXPECT_EQ(UartVectorTable[1], c.wantVector);
    UndoDoorStart();
  }
}

TEST_F(DoorStartTest, PortFailuresEndTheDoorWithTheirCodes) {
  struct Case {
    const char* what;
    uint8_t comPort, portType;
    bool carrier;
    std::vector<std::string> params;
    int exitCode;
    std::string message, codeLine;
    bool fossilResident = false;
  };
  // An exit code of -1 stands for a start-up that returned; with -C the missing carrier is not
  // looked at.
  const Case cases[] = {
      {"no UART at COM1", 1, 0, true, {}, 202, "Failed to open port...", "Error code: 202"},
      {"no FOSSIL resident", 2, 3, true, {}, 134, "Failed to open port...", "Error code: 134"},
      {"no carrier", 2, 0, false, {}, 99, "No carrier...", "Error code: 99"},
      {"carrier not checked", 2, 0, false, {"-C"}, -1, "", ""},
      {"FOSSIL port without carrier", 2, 3, false, {}, 99, "No carrier...", "Error code: 99", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.fossilResident) pc::InstallResidentFossil({{}, {kCom2Base, 3}});
    BothDropFiles(RemoteCaller(c.comPort, c.portType));
    doorState = DoorState();
    Params(c.params);
    // B0h is DCD (80h), DSR (20h) and CTS (10h); 30h leaves out DCD.
    wire_.Change(c.carrier ? 0xB0 : 0x30);  // CTS and DSR, with or without DCD
    // PortFatal begins with a line break, so from a cleared screen its message lands on row 2 and
    // the code on row 3.
    pc::crt::ClrScr();
    EXPECT_EQ(EndOf(DoorStart), c.exitCode);
    EXPECT_EQ(ScreenRow(2), c.message);
    EXPECT_EQ(ScreenRow(3), c.codeLine);
    EXPECT_EQ(wire_.sent, "");
    // The carrier is tested after the port has been opened, so in those cases there really is a
    // port to close.
    EXPECT_FALSE(c.exitCode > 0 && AnyPortOpen());  // the exit procedure closed it
    UndoDoorStart();
    pc::RemoveResidentFossil();
  }
}

TEST_F(DoorStartTest, FossilPortWhenTheDropFileAsksAndADriverIsResident) {
  pc::InstallResidentFossil({{}, {kCom2Base, 3}});
  BothDropFiles(RemoteCaller(2, 3));
  DoorStart();
  ASSERT_NE(doorPort, nullptr);
  EXPECT_FALSE(uartPort);
  EXPECT_EQ(doorPort->SlotIndex, 9);
  EXPECT_EQ(doorPort->PortNumber, 1);
  // These two options are set for the FOSSIL driver alone; the UART test checks that the first
  // stays off.
  EXPECT_TRUE(PortOptionsOn(doorPort, OptFossilTxWait | OptFossilTxFix));
  EXPECT_FALSE(PortOptionsOn(doorPort, OptDropLinesOnClose));
  EXPECT_EQ(pc::fossil::Ports()[1].flow, 0x02);  // RTS/CTS in the resident driver
  EXPECT_EQ(PortOps.HwFlowState(doorPort), 1);
  EXPECT_EQ(LinesUp() & 0x01, 0x01);
  ASSERT_NE(doorModem, nullptr);
  EXPECT_EQ(doorModem->Port, doorPort);
  EXPECT_EQ(uart_.divisor(), 12);  // the line as the host left it
  EXPECT_EQ(wire_.sent, "");
  UndoDoorStart();
  EXPECT_EQ(LinesUp() & 0x01, 0x01);  // closed with DTR up
  // The resident driver outlives the door, and the case without one needs it gone.
  pc::RemoveResidentFossil();
}

TEST_F(DoorStartTest, MonochromeScreenGetsMonochromeStatusColours) {
  // Must come before DoorStart, which takes the mode once and derives the monochrome flag from its
  // low byte.
  pc::crt::TextMode(pc::crt::kMono);
  DoorStart();
  EXPECT_TRUE(doorState.monochrome);
  EXPECT_EQ(doorState.statusTextColour, 0);
  EXPECT_EQ(doorState.statusHighlightColour, 0);
  EXPECT_EQ(doorState.statusBackColour, 15);
  EXPECT_EQ(savedVideoMode, pc::crt::kMono);
}

}  // namespace
