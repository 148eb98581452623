#include "comm/fossil_driver.h"

#include <string>

#include "comm/comm_test_fixture.h"
#include "platform/pc/fossil.h"
#include "platform/pc/fossil_port.h"

namespace comm_test {
namespace {

using pc::uart::kMsrCts;
using pc::uart::kMsrDcd;
using pc::uart::kMsrDsr;

// The FOSSIL driver over a resident FOSSIL whose port 0 is the fixture's COM1.
class FossilDriverTest : public ComTest {
 protected:
  FossilDriverTest() { InstallFossilDriver(); }
  ~FossilDriverTest() override {
    for (ComPort*& entry : PortSlots.entry)
      if (entry) entry->CloseProc(entry);
    pc::RemoveResidentFossil();
  }

  void Resident(pc::FossilSettings settings = {}) {
    pc::InstallResidentFossil({{kBase, 4}}, settings);
  }
  ComPort* OpenFossil() {
    ComPort* port = nullptr;
    PortOps.OpenKeepLine(port, 0, 5000, 5000);
    EXPECT_NE(port, nullptr) << LastComError;
    return port;
  }
  // Output stays in the resident driver's buffer: RTS/CTS on, CTS down.
  void HoldOutput(ComPort* port) {
    PortOps.SetHwFlow(port, true, 4000, 500, 0x0A);
    line_.Change(kMsrDsr | kMsrDcd);
  }
  void Queue(ComPort* port, int count) {
    for (int i = 0; i < count; ++i) PortOps.WriteChar(port, 'x');
  }
  uint8_t ResidentFlowBits() { return pc::fossil::Ports()[0].flow; }
};

TEST_F(FossilDriverTest, OpenNeedsAResidentDriver) {
  ComPort* port = reinterpret_cast<ComPort*>(&line_);  // any value: a failed open nulls it
  PortOps.OpenKeepLine(port, 0, 5000, 5000);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(LastComError, 2950);
  EXPECT_EQ(ComHeapUsed(), 0u);

  Resident();
  PortOps.OpenKeepLine(port, 1, 5000, 5000);  // a port the resident driver does not have
  EXPECT_EQ(LastComError, 2950);

  port = OpenFossil();
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(LastComError, 0);
  EXPECT_EQ(port->SlotIndex, 9);
  EXPECT_EQ(PortSlots[9], port);
  EXPECT_EQ(port->Options, 0xA077);
  EXPECT_EQ(port->InSize, 65535);
  EXPECT_EQ(port->OutSize, 65535);
  EXPECT_FALSE(port->LookAhead);
  EXPECT_EQ(port->Baud, 9600);  // the line the host left
  EXPECT_EQ(port->DataBits, 8);
  EXPECT_EQ(uart_.divisor(), 12);
  EXPECT_EQ(line_.outputs.back() & 0x01, 0x01);  // the resident driver raised DTR
  PortOps.ClosePort(port);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(PortSlots[9], nullptr);
  EXPECT_EQ(line_.outputs.back() & 0x01, 0x01);  // closing leaves DTR up

  OpenFossil();
  CloseForgottenPorts();  // the end of the program closes it from its slot
  EXPECT_EQ(PortSlots[9], nullptr);
  EXPECT_EQ(ComHeapUsed(), 0u);
}

TEST_F(FossilDriverTest, LineSettingsAndTheirRefusals) {
  struct Case {
    int32_t speed;
    uint8_t parity, dataBits, stopBits;
    uint16_t status;
    uint16_t divisor;
    uint8_t lcr;
  };
  const Case cases[] = {
      {38400, 0, 8, 1, 0, 3, 0x03},      {2400, 2, 7, 1, 0, 48, 0x1A},
      {0, 1, 8, 2, 0, 48, 0x0F},         // speed 0 keeps 2400
      {57600, 0, 8, 1, 8903, 48, 0x0F},  // not a FOSSIL speed: nothing changes
      {115200, 0, 8, 1, 8903, 48, 0x0F}, {9600, 3, 8, 1, 8907, 48, 0x0F},  // Mark
      {9600, 4, 8, 1, 8907, 48, 0x0F},                                     // Space
  };
  Resident();
  ComPort* port = OpenFossil();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.speed << " " << int(c.parity));
    PortOps.SetLineParams(port, c.speed, c.parity, c.dataBits, c.stopBits);
    EXPECT_EQ(LastComError, c.status);
    EXPECT_EQ(uart_.divisor(), c.divisor);
    EXPECT_EQ(uart_.lineControl(), c.lcr);
  }
  int32_t speed = 0;
  uint8_t parity = 0, dataBits = 0, stopBits = 0;
  PortOps.GetLineParams(port, speed, parity, dataBits, stopBits, false);
  EXPECT_EQ(speed, 2400);
  EXPECT_EQ(parity, 1);
  EXPECT_EQ(stopBits, 2);
  PortOps.GetLineParams(port, speed, parity, dataBits, stopBits, true);
  EXPECT_EQ(speed, 2400);
  EXPECT_EQ(parity, 0);  // the driver information tells the speed only
  EXPECT_EQ(dataBits, 8);

  ComPort* refused = nullptr;
  PortOps.ClosePort(port);
  PortOps.OpenWithLine(refused, 0, 57600, 0, 8, 1, 100, 100, 0x0077);
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(LastComError, 8903);
  EXPECT_EQ(PortSlots[9], nullptr);
}

TEST_F(FossilDriverTest, QueryBuffersReportsTheTransmitSideCoarselyUnlessAskedExactly) {
  struct Case {
    int queued;
    uint16_t extraOptions;
    uint16_t txFree, txUsed;
  };
  const Case cases[] = {
      {24, 0, 65535, 24},  // 1000 of 1024 free: above nine tenths
      {124, 0, 0, 124},    // 900 free: 87 %
      {124, OptFossilExactTxFree, 900, 124},
      {1, OptFossilExactTxFree, 1024, 0},  // one byte in use reads as empty
      {1, 0, 65535, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.queued << " " << c.extraOptions);
    Resident();
    ComPort* port = OpenFossil();
    SetPortOptions(port, c.extraOptions);
    HoldOutput(port);
    Queue(port, c.queued);
    Arrive("ab");
    uint16_t rxFree = 0, txFree = 0, rxUsed = 0, txUsed = 0;
    PortOps.QueryBuffers(port, rxFree, txFree, rxUsed, txUsed);
    EXPECT_EQ(txFree, c.txFree);
    EXPECT_EQ(txUsed, c.txUsed);
    EXPECT_EQ(rxFree, 1022);
    EXPECT_EQ(rxUsed, 2);
    EXPECT_EQ(RxCount(port), 2);
    PortOps.ClosePort(port);
    line_.Change(kMsrCts | kMsrDsr | kMsrDcd);
  }
}

TEST_F(FossilDriverTest, ReadingPeekingAndWriting) {
  Resident({.txSize = 8});
  ComPort* port = OpenFossil();
  uint8_t c = 'u';
  PortOps.ReadChar(port, c);
  EXPECT_EQ(LastComError, 12922);
  EXPECT_EQ(c, 'u');
  Arrive("QR");
  EXPECT_TRUE(PortOps.RxWaiting(port));
  PortOps.PeekAhead(port, c, 2);
  EXPECT_EQ(LastComError, 18904);
  EXPECT_EQ(c, 0xFF);
  PortOps.PeekAhead(port, c, 1);
  EXPECT_EQ(LastComError, 0);
  EXPECT_EQ(c, 'Q');
  PortOps.ReadChar(port, c);
  EXPECT_EQ(c, 'Q');
  PortOps.ReadChar(port, c);
  EXPECT_EQ(c, 'R');
  EXPECT_EQ(LastComError, 0);

  PortOps.WriteChar(port, 'A');
  Pump();
  EXPECT_EQ(line_.sent, "A");
  EXPECT_NE(port->LsrShadow & 0x20, 0);  // the status that came back with it

  ClearPortOptions(port, OptFossilTxWait);
  HoldOutput(port);
  Queue(port, 8);
  EXPECT_EQ(LastComError, 0);
  EXPECT_FALSE(PortOps.TxRoom(port));
  PortOps.WriteChar(port, 'B');
  EXPECT_EQ(LastComError, 12921);
}

TEST_F(FossilDriverTest, FlowControlAsTheResidentDriverHasIt) {
  Resident();
  ComPort* port = OpenFossil();
  PortOps.SetHwFlow(port, true, 4000, 500, 0x0A);  // as door start-up asks for it
  EXPECT_EQ(LastComError, 0);
  EXPECT_EQ(ResidentFlowBits(), 0x02);
  EXPECT_EQ(PortOps.HwFlowState(port), 1);
  line_.Change(kMsrDsr | kMsrDcd);
  PortOps.WriteChar(port, 'A');
  Pump();
  EXPECT_EQ(line_.sent, "");  // held for CTS
  line_.Change(kMsrCts | kMsrDsr | kMsrDcd);
  Pump();
  EXPECT_EQ(line_.sent, "A");

  PortOps.SetHwFlow(port, true, 4000, 500, 0x02);  // RTS without CTS
  EXPECT_EQ(LastComError, 8904);
  EXPECT_EQ(ResidentFlowBits(), 0x02);

  PortOps.SetSwFlow(port, true, 0, 0, 0x03);
  EXPECT_EQ(ResidentFlowBits(), 0x0B);
  EXPECT_EQ(PortOps.SwFlowState(port), 1);
  PortOps.SetHwFlow(port, false, 0, 0, 0);
  EXPECT_EQ(ResidentFlowBits(), 0x09);
  EXPECT_EQ(PortOps.HwFlowState(port), 0);
  PortOps.SetSwFlow(port, true, 0, 0, 0x02);
  EXPECT_EQ(ResidentFlowBits(), 0x01);
  PortOps.SetSwFlow(port, false, 0, 0, 0);
  EXPECT_EQ(ResidentFlowBits(), 0x00);
  EXPECT_EQ(PortOps.SwFlowState(port), 0);
  // The options are kept whole, bits the resident driver is not told of included.
  PortOps.SetSwFlow(port, true, 0, 0, 0x04);
  EXPECT_EQ(ResidentFlowBits(), 0x00);
  EXPECT_EQ(port->SwFlowOptions, 0x04);
  EXPECT_EQ(PortOps.SwFlowState(port), 1);
}

TEST_F(FossilDriverTest, WhatTheResidentDriverDoesNotOffer) {
  Resident();
  ComPort* port = OpenFossil();
  bool dtr = false, rts = false;
  PortOps.GetControlLines(port, dtr, rts);
  EXPECT_EQ(LastComError, 18911);
  EXPECT_TRUE(dtr && rts);
  PortOps.SendBreakSignal(port);
  EXPECT_EQ(LastComError, 18911);
  PortOps.SetSwFlowChars(port, 1, 2, true);
  EXPECT_EQ(LastComError, 18911);
  EXPECT_EQ(port->XonChar, 0x11);
  PortOps.SetUartResources(0, 0x2E8, 5, 0x0D);
  EXPECT_EQ(LastComError, 18911);

  SetDtr(port, false);
  EXPECT_EQ(line_.outputs.back() & 0x01, 0);
  EXPECT_EQ(port->McrShadow, 0x00);
  SetDtr(port, true);
  EXPECT_EQ(line_.outputs.back() & 0x01, 0x01);
  EXPECT_TRUE(CarrierPresent(port));
  line_.Change(kMsrCts | kMsrDsr);
  EXPECT_FALSE(CarrierPresent(port));
}

// Another program's call to the resident driver takes the waiting input between the status
// that saw it and the receive: the receive waits in vain.
pc::FarPtr residentInt14 = 0;
void InputTakenBeforeReceive(pc::Regs& r) {
  if (r.ah() == 0x02) {
    pc::Regs purge;
    purge.ax = 0x0A00;
    purge.dx = r.dx;
    pc::CallFar(residentInt14, purge);
  }
  pc::CallFar(residentInt14, r);
}

TEST_F(FossilDriverTest, AReceiveThatTimesOutReadsAsATimeout) {
  Resident({.receiveWaitTicks = 9});
  ComPort* port = OpenFossil();
  residentInt14 = pc::GetIntVec(0x14);
  pc::SetIntVec(0x14, InputTakenBeforeReceive);
  Arrive("Z");
  uint8_t c = 'u';
  const int32_t before = CurrentTicks();
  PortOps.ReadChar(port, c);
  EXPECT_EQ(LastComError, 12923);
  EXPECT_EQ(c, 0xFF);
  EXPECT_EQ(CurrentTicks() - before, 9);
  pc::SetIntVec(0x14, residentInt14);
}

TEST_F(FossilDriverTest, ItemsAreReadCharacterByCharacter) {
  Resident();
  ComPort* port = OpenFossil();
  Arrive("XYZW");
  PString<255> text;
  CharSet cr;
  cr.Add('\r');
  ReadItemTimed(port, text, 3, cr, 18);
  EXPECT_EQ(text.str(), "XYZ");
  EXPECT_EQ(LastComError, 0);
  ReadItemTimed(port, text, 0, cr, 2);
  EXPECT_EQ(text.str(), "W");
  EXPECT_EQ(LastComError, 12923);
  Queue(port, 3);
  const int32_t before = CurrentTicks();
  DrainOutput(port, 100);
  EXPECT_EQ(LastComError, 0);
  EXPECT_EQ(CurrentTicks(), before);
}

}  // namespace
}  // namespace comm_test
