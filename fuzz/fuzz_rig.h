// What every fuzz target that runs kit code stands on: a fresh virtual PC with the BIOS on a
// clock that never sleeps, drive C on a private temporary directory, a fake port driver that
// hands the input's bytes over as the caller's (and local) keys and swallows what is sent,
// and the program's end caught as an exception instead of ending the process.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "comm/comport.h"
#include "doorkit/control/door_control.h"
#include "doorkit/io/door_state.h"
#include "doorkit/io/local_ansi.h"
#include "platform/dos/files.h"
#include "platform/dos/paths.h"
#include "platform/dos/program_end.h"
#include "platform/pc/bios.h"
#include "platform/pc/clock.h"
#include "platform/pc/crt.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/speaker.h"

namespace fuzz {

// Thrown when the kit ends the program (Halt, a run-time error): an orderly end, not a fault.
struct ProgramEnded {
  uint16_t code;
};
// Thrown when the kit waits for a key the input does not have.
struct InputEnded {};

inline void EndAsException() {
  throw ProgramEnded{dos::ExitCode};
}

// One step of the caller's or the sysop's typing: a key from the caller's line, a local
// keystroke (character and scan code), or a pause in which nothing comes for a while.
struct Key {
  enum Kind : uint8_t { kRemote, kLocal, kPause } kind;
  uint8_t ch, scan;
};

struct FakeLine {
  std::deque<Key> keys;
  size_t sentBytes = 0;
  int pausePolls = 0;
};

inline FakeLine* line = nullptr;

// A pause outlasts the door's longest wait that is not for a key (the ESC window of 1999
// polls) and stays well inside the inactivity warning.
constexpr int kPausePolls = 2000;

// When nothing is left to type, the kit waits for ever: the input has been used up.
inline bool FakeRxWaiting(ComPort*) {
  if (line->keys.empty()) throw InputEnded{};
  const Key& next = line->keys.front();
  if (next.kind == Key::kRemote) return true;
  if (next.kind == Key::kPause) {
    if (++line->pausePolls > kPausePolls) {
      line->pausePolls = 0;
      line->keys.pop_front();
    }
  } else if (pc::KeyboardBufferEmpty()) {
    pc::StoreKeystroke(next.ch, next.scan);
    line->keys.pop_front();
  }
  return false;
}

inline void InstallFakeDriver() {
  PortOps.RxWaiting = FakeRxWaiting;
  PortOps.ReadChar = [](ComPort*, uint8_t& c) {
    c = line->keys.front().ch;
    line->keys.pop_front();
    LastComError = 0;
  };
  PortOps.TxRoom = [](ComPort*) { return true; };
  PortOps.WriteChar = [](ComPort*, uint8_t) { ++line->sentBytes; };
  PortOps.PollModemStatus = [](ComPort*) { return uint8_t(0x80); };
  PortOps.FlushBuffers = [](ComPort*, bool rx, bool) {
    if (rx)
      while (!line->keys.empty() && line->keys.front().kind == Key::kRemote) line->keys.pop_front();
  };
}

// The process's private drive C, made once and removed at exit. A fuzzer that ends by a
// signal or a crash (and the crashing children of minimisation) cannot remove its own, so
// those of processes that are gone are removed when the next one starts.
inline const std::filesystem::path& DriveC() {
  static const std::filesystem::path dir = [] {
    constexpr std::string_view kStem = "delkor_fuzz.";
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(temp, error)) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with(kStem)) continue;
      const pid_t owner = pid_t(std::atol(name.c_str() + kStem.size()));
      if (owner > 0 && kill(owner, 0) != 0 && errno == ESRCH)
        std::filesystem::remove_all(entry.path(), error);
    }
    std::filesystem::path d = temp / (std::string(kStem) + std::to_string(getpid()));
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    std::atexit([] { std::filesystem::remove_all(DriveC()); });
    return d;
  }();
  return dir;
}

inline void WriteHostFile(const std::string& name, std::string_view bytes) {
  std::ofstream(DriveC() / name, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), std::streamsize(bytes.size()));
}

// The one machine of the process. Building a machine costs more than most inputs take, so
// each input gets this one back in the state a fresh one has: memory cleared, the BIOS
// installed again (vectors, controllers, data area, screen) and a new clock.
inline pc::Machine& FuzzMachine() {
  static pc::Machine machine;
  return machine;
}

inline void ResetMachine(pc::Machine& machine) {
  std::memset(machine.Memory(), 0, pc::kMemorySize);
  machine.SetClock(std::make_unique<pc::ManualClock>(int64_t(12) * 3600 * 1'000'000, 55'000));
  machine.interruptFlag = true;
  pc::ClearSpeakerLog();
  pc::InstallBios(machine);
}

inline std::string ReadHostFile(const std::string& name) {
  std::ifstream in(DriveC() / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A remote call on a machine as fresh, with the kit's state at its start-up values. Local
// keys are never offered to the sysop keys: those may start a shell or show host files.
class Rig {
 public:
  Rig() : scope_(FuzzMachine()) {
    ResetMachine(FuzzMachine());
    pc::crt::Init();
    dos::SetDrives({{'C', DriveC().string()}}, DriveC().string());
    dos::ResetHandles();
    savedOps_ = PortOps;
    line = &line_;
    InstallFakeDriver();
    doorState = DoorState();
    doorState.localMode = false;
    doorState.carrierCheck = true;
    doorState.sysopKeysOff = true;
    doorPort = &port_;
    doorUser = DoorUser{};
    hostConfig = HostConfig{};
    conferenceRecord = ConferenceRecord{};
    ResetLocalAnsi();
    dos::ExitProc = EndAsException;
    dos::ExitCode = 0;
    dos::ErrorAddr = 0;
  }
  ~Rig() {
    PortOps = savedOps_;
    doorState = DoorState();
    doorPort = nullptr;
    line = nullptr;
    dos::ExitProc = nullptr;
    dos::ErrorAddr = 0;
    dos::FileMode = 2;
    dos::ResetHandles();
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  // Drive C emptied, for targets that write host files.
  void EmptyDriveC() {
    std::filesystem::remove_all(DriveC());
    std::filesystem::create_directories(DriveC());
  }

  void Caller(uint8_t c) { line_.keys.push_back({Key::kRemote, c, 0}); }
  void Local(uint8_t ch, uint8_t scan) { line_.keys.push_back({Key::kLocal, ch, scan}); }
  void Pause() { line_.keys.push_back({Key::kPause, 0, 0}); }
  bool KeysLeft() const { return !line_.keys.empty(); }

  // Runs body; false when the program ended or the input ran out inside it.
  template <class Body>
  bool Run(Body body) {
    try {
      body();
    } catch (const ProgramEnded&) {
      return false;
    } catch (const InputEnded&) {
      return false;
    }
    return true;
  }

 private:
  pc::MachineScope scope_;
  FakeLine line_;
  ComPort port_;
  PortOpsTable savedOps_{};
};

// Takes bytes from the front of the input.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}
  uint8_t Byte() {
    if (rest_.empty()) return 0;
    const uint8_t b = uint8_t(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }
  std::string_view Take(size_t n) {
    const std::string_view part = rest_.substr(0, n);
    rest_.remove_prefix(part.size());
    return part;
  }
  std::string_view Rest() const { return rest_; }
  bool empty() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// A fault found: say what and stop, so the fuzzer keeps the input.
[[noreturn]] inline void Fail(const char* what) {
  fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace fuzz
