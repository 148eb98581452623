// A virtual PC with a 16550 at COM1 on a line the test controls, for driving the serial
// layer through the real interrupt path.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <array>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "comm/comport.h"
#include "platform/pc/bios.h"
#include "platform/pc/clock.h"
#include "platform/pc/uart16550.h"

namespace comm_test {

// A connected pair of Unix stream sockets: the line's end and the far end.
inline std::array<int, 2> SocketPair() {
  int fds[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
  return {fds[0], fds[1]};
}

// Everything the port's receive ring holds, read out.
inline std::string ReadAll(ComPort* port) {
  std::string text;
  while (PortOps.RxWaiting(port)) {
    uint8_t c;
    PortOps.ReadChar(port, c);
    text += char(c);
  }
  return text;
}

// A line under the test's control.
struct FakeLine : pc::SerialLine {
  std::deque<std::pair<uint8_t, uint8_t>> incoming;
  std::string sent;
  size_t room = std::numeric_limits<size_t>::max();
  bool holding = false;  // full: what it was given has not left it yet
  uint8_t inputs = pc::uart::kMsrCts | pc::uart::kMsrDsr | pc::uart::kMsrDcd;
  std::vector<uint8_t> outputs;      // every change of the modem-control outputs
  std::vector<int64_t> outputTimes;  // the machine's local time at each change

  size_t TxRoom() override { return room; }  // 0: full, characters go at the line's speed
  bool Holding() const override { return holding; }
  void Send(uint8_t byte) override { sent += char(byte); }
  bool Receive(uint8_t& byte, uint8_t& errors) override {
    if (incoming.empty()) return false;
    byte = incoming.front().first;
    errors = incoming.front().second;
    incoming.pop_front();
    return true;
  }
  uint8_t ModemInputs() override { return inputs; }
  void SetModemOutputs(uint8_t mcr) override {
    outputs.push_back(mcr);
    outputTimes.push_back(pc::M().Time().LocalUs());
  }
  void Change(uint8_t newInputs) {
    inputs = newInputs;
    NotifyListener();
  }
};

// 2026-12-22 12:00 local time, in microseconds.
constexpr int64_t kNoonUs = (20'809LL * 86'400 + 12 * 3600) * 1'000'000;

class ComTest : public ::testing::Test {
 protected:
  static constexpr uint16_t kBase = 0x3F8;
  static constexpr int64_t kIdleStepUs = 10'000;  // each idle moment moves the clock on

  ComTest()
      : machine_(std::make_unique<pc::ManualClock>(kNoonUs, kIdleStepUs)),
        scope_(machine_),
        irq4_(machine_.Pics(), 4),
        uart_(kBase) {
    pc::InstallBios(machine_);
    machine_.MapPorts(kBase, 8, &uart_);
    uart_.ConnectIrq(&irq4_);
    uart_.AttachLine(&line_);
    uart_.SetTimeSource([] { return pc::M().Time().LocalUs(); });  // the wire's time too
    uart_.Preset(12, 0x03, 0);  // 9600 8N1, as a host might leave it
    machine_.AddIdleSource(&uart_);
    SetComHeapLimit(std::numeric_limits<size_t>::max());
    PortSlots = {};
    UartDriverStartUp();
    InstallUartDriver();
    LastComError = 0;
  }
  ~ComTest() override {
    for (ComPort*& entry : PortSlots.entry)
      if (entry) entry->CloseProc(entry);
    machine_.RemoveIdleSource(&uart_);
    InstallNullDriver();
  }

  pc::ManualClock& Clock() { return static_cast<pc::ManualClock&>(machine_.Time()); }

  // Opens COM1 with rings of `size` at 115200 8N1 and checks it worked.
  ComPort* Open(uint16_t size = 100) {
    ComPort* port = nullptr;
    PortOps.OpenWithLine(port, 0, 115200, 0, 8, 1, size, size, kUartDefaultOptions);
    EXPECT_NE(port, nullptr) << LastComError;
    return port;
  }
  // Characters coming off the wire, each served by the interrupt handler before the next.
  void Arrive(const std::string& text, uint8_t errors = 0) {
    for (char c : text) {
      uart_.ReceiveWire(uint8_t(c), errors);
      pc::Service();
    }
  }
  // Lets the machine run until the transmitter has handed everything to the line.
  void Pump(int rounds = 50) {
    for (int i = 0; i < rounds; ++i) pc::Idle();
  }

  pc::Machine machine_;
  pc::MachineScope scope_;
  pc::IrqWire irq4_;
  FakeLine line_;
  pc::Uart16550 uart_;
};

}  // namespace comm_test
