// A virtual PC whose COM1 is a socket line, with the port open on it; the test holds the far
// end of the socket. The clock moves only at the idle point, and the wire's time with it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <memory>

#include "comm/comm_test_fixture.h"
#include "platform/host/line.h"

namespace comm_test {

class SocketLineTest : public ::testing::Test {
 protected:
  SocketLineTest()
      : pair_(SocketPair()),
        machine_(std::make_unique<pc::ManualClock>(kNoonUs, 10'000)),
        scope_(machine_),
        irq_(machine_.Pics(), 4),
        line_(pair_[0], pair_[0], true, host::Line::Protocol::kRaw),
        uart_(0x3F8) {
    pc::InstallBios(machine_);
    uart_.Preset(12, 0x03, 0x03);  // the host hands the call over with DTR and RTS up
    uart_.SetTimeSource([] { return pc::M().Time().LocalUs(); });
    machine_.MapPorts(0x3F8, 8, &uart_);
    uart_.ConnectIrq(&irq_);
    uart_.AttachLine(&line_);
    machine_.AddIdleSource(&uart_);
    machine_.AddIdleSource(&line_);
    PortSlots = {};
    UartDriverStartUp();
    InstallUartDriver();
    PortOps.OpenKeepLine(port_, 0, 1000, 1000);
  }
  ~SocketLineTest() override {
    PortOps.ClosePort(port_);
    machine_.RemoveIdleSource(&line_);
    machine_.RemoveIdleSource(&uart_);
    InstallNullDriver();
    if (pair_[1] >= 0) close(pair_[1]);
  }
  // Hands the far end to whatever serves it from now on (and closes it).
  int TakeFarEnd() {
    const int fd = pair_[1];
    pair_[1] = -1;
    return fd;
  }

  std::array<int, 2> pair_;
  pc::Machine machine_;
  pc::MachineScope scope_;
  pc::IrqWire irq_;
  host::Line line_;
  pc::Uart16550 uart_;
  ComPort* port_ = nullptr;
};

}  // namespace comm_test
