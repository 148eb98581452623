// Throughput of the door's output path as file display uses it: DoorPrint of one-character
// texts, each drawn through the local ANSI emulator on the virtual PC's text screen and, on a
// remote call, handed to the port driver (here a sink that always has room); and the length
// and processor cost of the window in which a caller's cursor sequence must arrive after its
// ESC.
#include <benchmark/benchmark.h>

#include <string>

#include "comm/comport.h"
#include "doorkit/io/door_output.h"
#include "doorkit/io/door_state.h"
#include "doorkit/io/key_input.h"
#include "doorkit/io/local_ansi.h"
#include "platform/pc/bios.h"
#include "platform/pc/crt.h"
#include "platform/pc/machine.h"

namespace {

// A page of plain text lines, and the same with colour changes every few words as ANSI
// pictures have them.
std::string PlainText() {
  std::string text;
  for (int i = 0; i < 40; ++i)
    text += "The quick brown fox jumps over the lazy dog, line " + std::to_string(i) + ".\r\n";
  return text;
}

std::string AnsiText() {
  std::string text;
  for (int i = 0; i < 40; ++i)
    text += "\x1B[1;3" + std::to_string(i % 8) + ";4" + std::to_string((i + 3) % 8) +
            "mThe quick \x1B[0;37mbrown fox \x1B[5;33mjumps\x1B[0m over the lazy dog.\r\n";
  return text;
}

uint64_t sentCount = 0;

class Door {
 public:
  explicit Door(bool remote) : scope_(machine_) {
    pc::InstallBios(machine_);
    pc::crt::Init();
    ResetLocalAnsi();
    doorState = DoorState();
    doorState.carrierCheck = remote;
    doorState.localMode = !remote;
    if (!remote) return;
    doorPort = &port_;
    PortOps.TxRoom = [](ComPort*) { return true; };
    PortOps.WriteChar = [](ComPort*, uint8_t) { ++sentCount; };
    PortOps.PollModemStatus = [](ComPort*) { return uint8_t(0x80); };
    PortOps.RxWaiting = [](ComPort*) { return false; };
  }
  ~Door() { doorPort = nullptr; }

 private:
  pc::Machine machine_;
  pc::MachineScope scope_;
  ComPort port_;
};

void PrintOneByOne(benchmark::State& state, const std::string& text, bool remote) {
  Door door(remote);
  for (auto _ : state)
    for (char c : text) DoorPrint(std::string_view(&c, 1));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_LocalPlainText(benchmark::State& state) {
  PrintOneByOne(state, PlainText(), false);
}
void BM_LocalAnsiPicture(benchmark::State& state) {
  PrintOneByOne(state, AnsiText(), false);
}
void BM_RemoteAnsiPicture(benchmark::State& state) {
  PrintOneByOne(state, AnsiText(), true);
}

// How long DoorGetKey waits for the rest of a caller's ESC sequence when none comes, and the
// processor time the wait costs (its polls wait at the idle point).
bool escPending = false;
void BM_EscapeWindow(benchmark::State& state) {
  Door door(true);
  PortOps.RxWaiting = [](ComPort*) { return escPending; };
  PortOps.ReadChar = [](ComPort*, uint8_t& c) {
    c = 0x1B;
    escPending = false;
    LastComError = 0;
  };
  for (auto _ : state) {
    escPending = true;
    benchmark::DoNotOptimize(DoorGetKey());
  }
}

BENCHMARK(BM_LocalPlainText);
BENCHMARK(BM_LocalAnsiPicture);
BENCHMARK(BM_RemoteAnsiPicture);
BENCHMARK(BM_EscapeWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
