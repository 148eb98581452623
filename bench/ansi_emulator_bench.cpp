// Throughput of the local ANSI emulator against libvterm on the same generated ANSI file, and
// of the local window following the file through libvterm.
//
// Both interpret the bytes onto an 80 x 25 screen held in memory: the emulator on the
// virtual PC's text screen, libvterm on its own screen layer (no callbacks). The file is a
// run of pictures in the style of BBS art: colour changes, cursor moves, runs of CP437 block
// and line characters and plain words. Bytes 80h-9Fh are left out, because libvterm would
// take them as C1 controls.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "doorkit/io/local_ansi.h"
#include "platform/pc/bios.h"
#include "platform/pc/clock.h"
#include "platform/pc/crt.h"
#include "platform/pc/machine.h"

namespace {

constexpr size_t kFileBytes = 4 << 20;
// libvterm decodes each write into a buffer on the stack, so it is fed as a terminal reads:
// in chunks.
constexpr size_t kVtermChunk = 4096;

// One picture line of at most 79 columns, then CR LF.
void AppendLine(std::mt19937& rng, std::string& out) {
  static const uint8_t kArt[] = {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
                                 0xC4, 0xCD, 0xB3, 0xBA, 0xDA, 0xBF, 0xC0, 0xD9,
                                 0xC9, 0xBB, 0xC8, 0xBC, 0xFA, 0xFE, 0xF9, 0xA7};
  static const char* const kWords[] = {"Welcome",  "to",   "the",  "board", "sysop", "files",
                                       "messages", "door", "call", "ANSI",  "node",  "apply"};
  auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
  int column = 0;
  while (column < 70) {
    switch (pick(6)) {
      case 0:  // colour change
        out += "\x1B[" + std::to_string(pick(2)) + ";3" + std::to_string(pick(8));
        if (pick(2)) out += ";4" + std::to_string(pick(8));
        out += 'm';
        break;
      case 1:  // skip ahead, as art editors write runs of blanks
        out += "\x1B[" + std::to_string(1 + pick(6)) + "C";
        column += 4;
        break;
      case 2:
      case 3: {  // a run of art characters
        int length = 3 + pick(10);
        uint8_t c = kArt[pick(sizeof kArt)];
        for (int i = 0; i < length; ++i) out += char(pick(4) ? c : kArt[pick(sizeof kArt)]);
        column += length;
        break;
      }
      default: {  // words
        const char* word = kWords[pick(std::size(kWords))];
        out += word;
        out += ' ';
        column += int(std::char_traits<char>::length(word)) + 1;
      }
    }
  }
  out += "\r\n";
}

const std::string& AnsiFile() {
  static const std::string file = [] {
    std::mt19937 rng(267);
    std::string out;
    while (out.size() < kFileBytes) {
      out += "\x1B[2J\x1B[1;1H";
      for (int row = 0; row < 24; ++row) AppendLine(rng, out);
      // a status line placed with absolute moves, then back
      out += "\x1B[s\x1B[25;60H\x1B[1;37;44m Node 1 \x1B[0m\x1B[u\x1B[K";
    }
    return out;
  }();
  return file;
}

void BM_LocalAnsi(benchmark::State& state) {
  const std::string& file = AnsiFile();
  pc::Machine machine(std::make_unique<pc::ManualClock>(0));
  pc::MachineScope scope(machine);
  pc::InstallBios(machine);
  pc::crt::Init();
  ResetLocalAnsi();
  for (auto _ : state) {
    for (char c : file) LocalAnsi(uint8_t(c));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_LocalAnsi)->Unit(benchmark::kMillisecond);

// The local window following the same bytes through libvterm (DELKOR_LOCAL_ANSI=vt).
void BM_LocalAnsiVt(benchmark::State& state) {
  const std::string& file = AnsiFile();
  pc::Machine machine(std::make_unique<pc::ManualClock>(0));
  pc::MachineScope scope(machine);
  pc::InstallBios(machine);
  pc::crt::Init();
  FollowAsVtTerminal();
  for (auto _ : state) {
    for (char c : file) LocalAnsi(uint8_t(c));
    benchmark::ClobberMemory();
  }
  ResetLocalAnsi();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_LocalAnsiVt)->Unit(benchmark::kMillisecond);

void BM_Libvterm(benchmark::State& state) {
  const std::string& file = AnsiFile();
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  for (auto _ : state) {
    for (size_t at = 0; at < file.size(); at += kVtermChunk) {
      vterm_input_write(vt, file.data() + at, std::min(kVtermChunk, file.size() - at));
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
  vterm_free(vt);
}
BENCHMARK(BM_Libvterm)->Unit(benchmark::kMillisecond);

// The console report, and the bytes per second of each benchmark kept for the ratio: of its
// single run, or the median when repetitions were asked for.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto it = run.counters.find("bytes_per_second");
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (it != run.counters.end() && (median || run.run_type == Run::RT_Iteration)) {
        rates[run.run_name.function_name] = it->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ours = reporter.rates["BM_LocalAnsi"], theirs = reporter.rates["BM_Libvterm"];
  if (ours > 0 && theirs > 0) {
    std::printf("file: %zu bytes; LocalAnsi %.1f MB/s, libvterm %.1f MB/s, ratio %.2f\n",
                AnsiFile().size(), ours / 1e6, theirs / 1e6, ours / theirs);
  }
  benchmark::Shutdown();
  return 0;
}
