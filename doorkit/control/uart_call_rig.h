// Test rig for a remote call on real serial code: the control rig with a 16550 at COM2
// (2F8h, IRQ 3) on a line the test controls, and the UART driver installed by start-up.
#pragma once

#include <limits>

#include "comm/comm_test_fixture.h"
#include "doorkit/control/control_test_rig.h"

namespace control_test {

class UartCallRig : public ControlRig {
 protected:
  static constexpr uint16_t kCom2Base = 0x2F8;

  UartCallRig() : irq3_(machine_.Pics(), 3), uart_(kCom2Base) {
    machine_.MapPorts(kCom2Base, 8, &uart_);
    uart_.ConnectIrq(&irq3_);
    uart_.AttachLine(&wire_);
    uart_.SetTimeSource([] { return pc::M().Time().LocalUs(); });  // the wire's time too
    uart_.Preset(12, 0x03, 0x03);  // 9600 8N1, DTR and RTS up as the host hands the call over
    machine_.AddIdleSource(&uart_);
    SetComHeapLimit(std::numeric_limits<size_t>::max());
    PortSlots = {};
    UartDriverStartUp();
    Env({"PCEXPRESS=C:\\"});
  }
  ~UartCallRig() override {
    for (ComPort*& entry : PortSlots.entry)
      if (entry) entry->CloseProc(entry);
    machine_.RemoveIdleSource(&uart_);
    UartDriverStartUp();
    dos::SetHangupHandler(nullptr);
  }

  // Both drop files of node 0, the caller's as given.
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
  static bool AnyPortOpen() {
    for (ComPort* entry : PortSlots.entry)
      if (entry) return true;
    return false;
  }
  // The modem-control lines as the line last saw them: DTR 01h, RTS 02h.
  uint8_t LinesUp() const { return wire_.outputs.empty() ? 0 : wire_.outputs.back() & 0x03; }

  pc::IrqWire irq3_;
  comm_test::FakeLine wire_;
  pc::Uart16550 uart_;
};

}  // namespace control_test
