// A virtual PC whose COM1 is a socket line with the scripted Hayes modem at its far end, the
// port open on it and a modem record made for it; the clock moves only at the idle point.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "comm/comm_test_fixture.h"
#include "platform/host/line.h"
#include "tests/modem/scripted_modem.h"

namespace comm_test {

// A stretch of machine time in BIOS ticks.
inline double Ticks(int64_t us) {
  return double(us) * pc::kTicksPerDay / pc::kDayUs;
}

class HayesTest : public ::testing::Test {
 protected:
  HayesTest()
      : pair_(SocketPair()),
        machine_(std::make_unique<pc::ManualClock>(kNoonUs, 10'000)),
        scope_(machine_),
        irq_(machine_.Pics(), 4),
        line_(pair_[0], pair_[0], true, host::Line::Protocol::kRaw),
        uart_(0x3F8),
        modem_(pair_[1]) {
    pc::InstallBios(machine_);
    line_.SetRawKeys(true);  // the modem's answers are not a caller's keys
    uart_.Preset(12, 0x03, 0x03);
    uart_.SetTimeSource([] { return pc::M().Time().LocalUs(); });  // the wire's time too
    machine_.MapPorts(0x3F8, 8, &uart_);
    uart_.ConnectIrq(&irq_);
    uart_.AttachLine(&line_);
    machine_.AddIdleSource(&uart_);
    machine_.AddIdleSource(&line_);
    machine_.AddIdleSource(&modem_);
    PortSlots = {};
    UartDriverStartUp();
    InstallUartDriver();
    PortOps.OpenKeepLine(port_, 0, 1000, 1000);
    ModemInit(record_, port_);
    reported_.clear();
    port_->ErrorHook = [](void*, uint16_t& code) { reported_.push_back(code); };
  }
  ~HayesTest() override {
    ModemFree(record_);
    PortOps.ClosePort(port_);
    machine_.RemoveIdleSource(&modem_);
    machine_.RemoveIdleSource(&line_);
    machine_.RemoveIdleSource(&uart_);
    InstallNullDriver();
  }
  int64_t NowUs() { return machine_.Time().LocalUs(); }

  std::array<int, 2> pair_;
  pc::Machine machine_;
  pc::MachineScope scope_;
  pc::IrqWire irq_;
  host::Line line_;
  pc::Uart16550 uart_;
  test_modem::ScriptedModem modem_;
  ComPort* port_ = nullptr;
  ModemRecord* record_ = nullptr;
  // What the port's error hook was told.
  static inline std::vector<uint16_t> reported_;
};

}  // namespace comm_test
