// The 16550 and a loopback TCP line: bytes per second from a minimal polled writer (wait for
// THRE, write THR) to a reader thread, side by side with writing the same bytes straight to
// a socket (one send per byte, and in 4 KiB blocks); and the processor time an open, idle
// line costs while the machine waits at its idle point.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "bench/loopback_socket.h"
#include "platform/host/wire_lines.h"
#include "platform/pc/machine.h"
#include "platform/pc/uart16550.h"

namespace {

using namespace pc::uart;

constexpr size_t kBytes = 1 << 20;
constexpr uint16_t kCom1 = 0x3F8;

using bench::Reader;
using bench::TcpPair;

// A machine with COM1 on the line's end of a TCP pair; fd[0] then belongs to the line.
struct WiredMachine {
  pc::Machine machine;
  pc::MachineScope scope{machine};
  TcpPair pair;
  WiredMachine() {
    host::Wiring wiring;
    wiring.com[0].kind = host::LineWiring::Kind::kFd;
    wiring.com[0].fd = pair.fd[0];
    std::string error;
    host::WireLines(machine, wiring, error);
    pair.fd[0] = -1;
  }
  ~WiredMachine() { host::UnwireLines(); }
};

void BM_UartToTcp(benchmark::State& state) {
  WiredMachine m;
  for (auto _ : state) {
    Reader reader(m.pair.fd[1], kBytes);
    for (size_t i = 0; i < kBytes; ++i) {
      while (!(pc::In8(kCom1 + kLsr) & kLsrThre)) pc::Idle();  // the line is full: wait for it
      pc::Out8(kCom1 + kThr, uint8_t(i));
    }
    while (reader.got() < kBytes) pc::Idle();
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kBytes));
}
BENCHMARK(BM_UartToTcp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawSocket(benchmark::State& state) {
  size_t chunk = size_t(state.range(0));
  TcpPair pair;
  std::vector<char> data(chunk, 'x');
  for (auto _ : state) {
    Reader reader(pair.fd[1], kBytes);
    for (size_t sent = 0; sent < kBytes;) {
      ssize_t n = send(pair.fd[0], data.data(), std::min(chunk, kBytes - sent), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += size_t(n);
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kBytes));
}
BENCHMARK(BM_RawSocket)->Arg(1)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

double CpuSeconds() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// An open line with nobody sending, the FIFO and interrupts on as a driver leaves them.
void BM_IdleLineCpu(benchmark::State& state) {
  WiredMachine m;
  pc::Out8(kCom1 + kFcr, 0xC1);
  pc::Out8(kCom1 + kIer, kIerRxData | kIerLineStatus | kIerModem);
  pc::Out8(kCom1 + kMcr, kMcrDtr | kMcrRts | kMcrOut2);
  for (auto _ : state) {
    double cpu = CpuSeconds();
    int64_t start = pc::RealUs();
    while (pc::RealUs() - start < 3'000'000) pc::Idle();
    state.counters["cpu_percent"] =
        100.0 * (CpuSeconds() - cpu) / (double(pc::RealUs() - start) / 1e6);
  }
}
BENCHMARK(BM_IdleLineCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
