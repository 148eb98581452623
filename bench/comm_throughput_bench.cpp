// The serial layer over a real socket: bytes per second from WriteChar through the UART
// driver, the 16550 and a loopback TCP line to a reader, side by side in the same run with
// writing the same bytes straight to a socket (one write per byte as a door sends them, 4 KiB
// writes as a program with a buffer sends them, and in bulk, the physical limit); the same
// WriteChar loop over a bus that answers at once, the most the driver's own steps allow on the
// virtual PC whatever the chip and the line cost; and the processor time an open, idle port
// costs.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "bench/loopback_socket.h"
#include "comm/comport.h"
#include "platform/host/line.h"
#include "platform/pc/bios.h"
#include "platform/pc/machine.h"
#include "platform/pc/uart16550.h"

namespace {

constexpr size_t kBytes = 256 * 1024;

using bench::Reader;
using bench::TcpPair;

double Seconds(int64_t fromUs) {
  return double(pc::RealUs() - fromUs) / 1e6;
}

// Straight to the socket, with Nagle's coalescing left on so one-byte writes fare their best.
double RawRate(size_t chunk) {
  TcpPair pair(false);
  std::vector<uint8_t> data(chunk, 'r');
  const int64_t start = pc::RealUs();
  {
    Reader reader(pair.fd[1], kBytes);
    for (size_t sent = 0; sent < kBytes;) {
      ssize_t n = write(pair.fd[0], data.data(), std::min(chunk, kBytes - sent));
      if (n <= 0) break;
      sent += size_t(n);
    }
  }
  return double(kBytes) / Seconds(start);
}

// COM1 on the virtual PC, wired to the writing end of a loopback socket.
class WiredPort {
 public:
  explicit WiredPort(int fd)
      : scope_(machine_),
        irq_(machine_.Pics(), 4),
        uart_(0x3F8),
        line_(fd, fd, false, host::Line::Protocol::kRaw) {
    pc::InstallBios(machine_);
    uart_.Preset(1, 0x03, 0x03);  // the host hands the call over with DTR and RTS up
    machine_.MapPorts(0x3F8, 8, &uart_);
    uart_.ConnectIrq(&irq_);
    uart_.AttachLine(&line_);
    machine_.AddIdleSource(&uart_);
    machine_.AddIdleSource(&line_);
    PortSlots = {};
    UartDriverStartUp();
    InstallUartDriver();
    PortOps.OpenWithLine(port_, 0, 115200, 0, 8, 1, 4096, 4096, kUartDefaultOptions);
  }
  ~WiredPort() {
    PortOps.ClosePort(port_);
    machine_.RemoveIdleSource(&line_);
    machine_.RemoveIdleSource(&uart_);
  }
  ComPort* port() { return port_; }
  host::Line& line() { return line_; }
  pc::Machine& machine() { return machine_; }
  pc::IrqWire& irq() { return irq_; }
  pc::Uart16550& uart() { return uart_; }

 private:
  pc::Machine machine_;
  pc::MachineScope scope_;
  pc::IrqWire irq_;
  pc::Uart16550 uart_;
  host::Line line_;
  ComPort* port_ = nullptr;
};

// The line sets TCP_NODELAY on its sockets, as the real wiring does: it gathers output itself.
double CommRate() {
  TcpPair pair(true);
  WiredPort wired(pair.fd[0]);
  ComPort* port = wired.port();
  const int64_t start = pc::RealUs();
  Reader reader(pair.fd[1], kBytes);
  for (size_t i = 0; i < kBytes; ++i) {
    while (!PortOps.TxRoom(port)) ComReleaseTimeSlice();
    PortOps.WriteChar(port, uint8_t('a' + i % 26));
  }
  // The reader's progress is nothing the machine sees: looked at every millisecond rather
  // than at the next tick.
  while (reader.got() < kBytes) pc::IdleUntil(pc::M().Time().LocalUs() + 1000);
  return double(kBytes) / Seconds(start);
}

void BM_WriteCharThroughUartToSocket(benchmark::State& state) {
  for (auto _ : state) {
    const double comm = CommRate();
    const double rawByte = RawRate(1);
    const double raw4k = RawRate(4096);
    const double rawBulk = RawRate(65536);
    state.counters["comm_B/s"] = comm;
    state.counters["raw_1B_writes_B/s"] = rawByte;
    state.counters["raw_4KiB_writes_B/s"] = raw4k;
    state.counters["raw_bulk_B/s"] = rawBulk;
    state.counters["ratio_to_4KiB_writes"] = comm / raw4k;
    state.counters["ratio_to_1B_writes"] = comm / rawByte;
    state.counters["ratio_to_bulk"] = comm / rawBulk;
  }
}
BENCHMARK(BM_WriteCharThroughUartToSocket)->Iterations(1)->Unit(benchmark::kMillisecond);

// The transmitter side of a 16550 reduced to what the driver looks at: the holding register
// empties the moment it is written, into nowhere. No line, no time, no receiver.
class InstantTransmitter : public pc::PortDevice {
 public:
  explicit InstantTransmitter(pc::IrqWire& irq) : irq_(irq) {}
  uint8_t In(uint16_t port) override {
    switch (port & 7) {
      case pc::uart::kIer:
        return ier_;
      case pc::uart::kIir:
        if (!Interrupting()) return 0xC1;
        empty_ = false;  // reported: cleared
        Drive();
        return 0xC2;
      case pc::uart::kMcr:
        return mcr_;
      case pc::uart::kLsr:
        return pc::uart::kLsrThre | pc::uart::kLsrTemt;
      case pc::uart::kMsr:
        return pc::uart::kMsrCts | pc::uart::kMsrDsr | pc::uart::kMsrDcd;
      default:
        return 0;
    }
  }
  void Out(uint16_t port, uint8_t value) override {
    switch (port & 7) {
      case pc::uart::kThr:
        ++sent;
        empty_ = true;
        break;
      case pc::uart::kIer:
        if ((value & pc::uart::kIerThre) && !(ier_ & pc::uart::kIerThre)) empty_ = true;
        ier_ = value;
        break;
      case pc::uart::kMcr:
        mcr_ = value;
        break;
    }
    Drive();
  }
  uint64_t sent = 0;

 private:
  bool Interrupting() const { return (ier_ & pc::uart::kIerThre) && empty_; }
  void Drive() {
    const bool out = Interrupting() && (mcr_ & pc::uart::kMcrOut2);
    if (out == out_) return;
    out_ = out;
    irq_.Drive(out);
  }
  pc::IrqWire& irq_;
  uint8_t ier_ = 0, mcr_ = 0;
  bool empty_ = false, out_ = false;
};

// The port is opened on the modelled chip, then the bus at its address is handed over.
double IdealBusRate() {
  TcpPair pair(true);
  WiredPort wired(pair.fd[0]);
  wired.uart().ConnectIrq(nullptr);
  InstantTransmitter bus(wired.irq());
  bus.Out(0x3F8 + pc::uart::kMcr, wired.uart().modemControl());
  bus.Out(0x3F8 + pc::uart::kIer, pc::In8(0x3F8 + pc::uart::kIer));
  wired.machine().MapPorts(0x3F8, 8, &bus);
  ComPort* port = wired.port();
  const int64_t start = pc::RealUs();
  for (size_t i = 0; i < kBytes; ++i) {
    while (!PortOps.TxRoom(port)) ComReleaseTimeSlice();
    PortOps.WriteChar(port, uint8_t('a' + i % 26));
  }
  const double rate = double(kBytes) / Seconds(start);
  wired.machine().MapPorts(0x3F8, 8, &wired.uart());
  return bus.sent == kBytes ? rate : 0;
}

void BM_WriteCharOverInstantBus(benchmark::State& state) {
  for (auto _ : state) {
    const double bus = IdealBusRate();
    const double raw4k = RawRate(4096);
    state.counters["bus_B/s"] = bus;
    state.counters["raw_4KiB_writes_B/s"] = raw4k;
    state.counters["ratio_to_4KiB_writes"] = bus / raw4k;
  }
}
BENCHMARK(BM_WriteCharOverInstantBus)->Iterations(1)->Unit(benchmark::kMillisecond);

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A door waiting for a character that does not come, for about three seconds.
void BM_IdleOpenPortCpu(benchmark::State& state) {
  for (auto _ : state) {
    TcpPair pair(true);
    WiredPort wired(pair.fd[0]);
    const double cpuStart = CpuSeconds();
    const int64_t start = pc::RealUs();
    uint8_t c;
    ReadCharTimed(wired.port(), c, 55);
    const double wall = Seconds(start);
    state.counters["wall_s"] = wall;
    state.counters["cpu_percent_of_core"] = 100.0 * (CpuSeconds() - cpuStart) / wall;
  }
}
BENCHMARK(BM_IdleOpenPortCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
