#include "doorkit/control/door_start.h"

#include <string>

#include "comm/comport.h"
#include "doorkit/control/control_test_rig.h"
#include "platform/pc/crt.h"

namespace {

using control_test::ControlRig;

// A driver whose open gives the rig's port, recording what start-up asks of it.
struct OpenLog {
  int opens = 0;
  uint8_t portNumber = 0xFF;
  uint16_t inSize = 0, outSize = 0;
  std::string lines;  // "D1R1" per SetControlLines call
  bool flowOn = false;
  uint16_t fullMark = 0, resumeMark = 0, flowOptions = 0;
};
OpenLog* openLog = nullptr;
ComPort* openedPort = nullptr;

class DoorStartTest : public ControlRig {
 protected:
  DoorStartTest() {
    openLog = &log_;
    openedPort = &port_;
    port_.Options = kUartDefaultOptions;
    PortOps.OpenKeepLine = [](ComPort*& port, uint8_t number, uint16_t in, uint16_t out) {
      ++openLog->opens;
      openLog->portNumber = number;
      openLog->inSize = in;
      openLog->outSize = out;
      port = openedPort;
      LastComError = kComOk;
    };
    PortOps.SetControlLines = [](ComPort* port, bool dtr, bool rts) {
      port->McrShadow = uint8_t((dtr ? 1 : 0) | (rts ? 2 : 0));
      openLog->lines += std::string("D") + (dtr ? "1" : "0") + "R" + (rts ? "1" : "0");
    };
    PortOps.SetHwFlow = [](ComPort*, bool on, uint16_t full, uint16_t resume, uint16_t options) {
      openLog->flowOn = on;
      openLog->fullMark = full;
      openLog->resumeMark = resume;
      openLog->flowOptions = options;
    };
    UartDriverStartUp();
    Env({"PCEXPRESS=C:\\"});
  }
  ~DoorStartTest() override {
    UartDriverStartUp();
    openLog = nullptr;
    openedPort = nullptr;
  }

  // Both drop files of node 0; the caller's as given.
  void BothDropFiles(const DoorUser& user, const HostConfig& config = HostConfig{}) {
    WriteRecord("PCEDOOR.DA0", user);
    WriteRecord("EXPRESS.CF0", config);
  }
  static DoorUser RemoteCaller(uint8_t comPort = 2, uint8_t portType = 0) {
    DoorUser user{};
    user.userLocal = 0;
    user.comPort = comPort;
    user.portType = portType;
    user.minutesLeft = 30;
    return user;
  }

  OpenLog log_;
};

TEST_F(DoorStartTest, WithoutDropFilesTheDoorRunsLocallyWithDefaultColours) {
  DoorStart();
  EXPECT_EQ(dos::ExitProc, DoorExitProc);
  EXPECT_EQ(savedExitProc, control_test::EndAsException);
  EXPECT_TRUE(doorState.localMode);
  EXPECT_FALSE(doorState.carrierCheck);
  EXPECT_EQ(log_.opens, 0);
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
  const Case cases[] = {
      {true, false, {}, false},
      {false, true, {}, false},
      {true, true, {"-L"}, false},
      {true, true, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.userFile << c.hostConfig << c.params.size());
    std::filesystem::remove(dir_ / "PCEDOOR.DA0");
    std::filesystem::remove(dir_ / "EXPRESS.CF0");
    if (c.userFile) WriteRecord("PCEDOOR.DA0", RemoteCaller());
    if (c.hostConfig) WriteRecord("EXPRESS.CF0", HostConfig{});
    doorState = DoorState();
    log_ = OpenLog();
    Params(c.params);
    DoorStart();
    EXPECT_EQ(log_.opens, c.opened ? 1 : 0);
    EXPECT_EQ(doorState.localMode, !c.opened);
    EXPECT_EQ(doorState.carrierCheck, c.opened);
    ModemFree(doorModem);
    dos::ExitProc = control_test::EndAsException;
  }
}

TEST_F(DoorStartTest, OpenedPortKeepsItsLinesUpAtCloseWithFlowControl) {
  HostConfig config{};
  config.hostColours[0] = "\x1B[0;32m";
  BothDropFiles(RemoteCaller(2), config);
  DoorStart();
  EXPECT_EQ(doorPort, &port_);
  EXPECT_EQ(log_.portNumber, 1);  // COM2
  EXPECT_EQ(log_.inSize, 5000);
  EXPECT_EQ(log_.outSize, 5000);
  EXPECT_EQ(log_.lines, "D1R0D1R1");  // DTR, then RTS
  EXPECT_TRUE(log_.flowOn);
  EXPECT_EQ(log_.fullMark, 4000);
  EXPECT_EQ(log_.resumeMark, 500);
  EXPECT_EQ(log_.flowOptions, 0x0A);
  EXPECT_NE(doorModem, nullptr);
  EXPECT_FALSE(PortOptionsOn(doorPort, OptDropLinesOnClose));
  EXPECT_FALSE(PortOptionsOn(doorPort, OptFossilTxWait));
  EXPECT_EQ(hostConfig.hostColours[0], "\x1B[0;32m");  // the host's own colours stay
}

TEST_F(DoorStartTest, FossilPortGetsItsTransmitOptions) {
  BothDropFiles(RemoteCaller(1, 3));
  DoorStart();
  EXPECT_FALSE(uartPort);
  EXPECT_TRUE(PortOptionsOn(doorPort, OptFossilTxWait | OptFossilTxFix));
}

TEST_F(DoorStartTest, HostsPortResourcesAreTakenWhenBothAreSet) {
  struct Case {
    uint8_t irq;
    uint16_t base;
    uint16_t wantBase;
    uint8_t wantIrq, wantVector;
  };
  const Case cases[] = {
      {5, 0x2E0, 0x2E0, 5, 0x0D}, {11, 0x2E0, 0x2E0, 11, 0x73},
      {5, 0, 0x2F8, 3, 0x0B},  // only one of the two: the driver's defaults
      {0, 0x2E0, 0x2F8, 3, 0x0B}, {1, 0x2E0, 0x2F8, 3, 0x0B},  // the keyboard's line is no port's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.irq) << " " << c.base);
    UartDriverStartUp();
    HostConfig config{};
    config.portIrq = c.irq;
    config.portBase = c.base;
    BothDropFiles(RemoteCaller(2), config);
    doorState = DoorState();
    DoorStart();
    EXPECT_EQ(UartBaseTable[1], c.wantBase);
    EXPECT_EQ(UartIrqTable[1], c.wantIrq);
    EXPECT_EQ(UartVectorTable[1], c.wantVector);
    ModemFree(doorModem);
    dos::ExitProc = control_test::EndAsException;
  }
}

TEST_F(DoorStartTest, PortFailuresEndTheDoorWithTheirCodes) {
  struct Case {
    bool nullDriver, carrier;
    std::vector<std::string> params;
    int exitCode;
    std::string message, codeLine;
  };
  const Case cases[] = {
      {true, true, {}, 201, "Failed to open port...", "Error code: 201"},  // 8905
      {false, false, {}, 99, "No carrier...", "Error code: 99"},
      {false, false, {"-C"}, -1, "", ""},  // never ends on the carrier
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    BothDropFiles(RemoteCaller());
    doorState = DoorState();
    Params(c.params);
    const PortOpsTable fake = PortOps;
    if (c.nullDriver) InstallNullDriver();
    line_.carrier = c.carrier;
    pc::crt::ClrScr();
    EXPECT_EQ(EndOf(DoorStart), c.exitCode);
    EXPECT_EQ(ScreenRow(2), c.message);
    EXPECT_EQ(ScreenRow(3), c.codeLine);
    EXPECT_EQ(Sent(), "");
    PortOps = fake;
    ModemFree(doorModem);
    dos::ExitProc = control_test::EndAsException;
  }
}

TEST_F(DoorStartTest, MonochromeScreenGetsMonochromeStatusColours) {
  pc::crt::TextMode(pc::crt::kMono);
  DoorStart();
  EXPECT_TRUE(doorState.monochrome);
  EXPECT_EQ(doorState.statusTextColour, 0);
  EXPECT_EQ(doorState.statusHighlightColour, 0);
  EXPECT_EQ(doorState.statusBackColour, 15);
  EXPECT_EQ(savedVideoMode, pc::crt::kMono);
}

}  // namespace
