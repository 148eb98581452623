// Test rig for door I/O: a virtual PC with the BIOS on a clock that never sleeps, and a fake
// port driver that records what is sent to the caller and hands over a script of keys, the
// caller's from the port and the local ones through the keyboard BIOS, one at a time.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "comm/comport.h"
#include "doorkit/io/door_state.h"
#include "doorkit/io/local_ansi.h"
#include "platform/pc/bios.h"
#include "platform/pc/clock.h"
#include "platform/pc/crt.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/video.h"

namespace door_test {

// A text with its ESC characters spelled out, for test messages.
inline std::string Printable(std::string_view text) {
  std::string out;
  for (char c : text) out += c == '\x1B' ? std::string("<ESC>") : std::string(1, c);
  return out;
}

// One key of a script: from the caller, or a local keystroke (character and scan code). A
// caller's key with a time arrives once the machine's clock has reached it.
struct Key {
  bool remote;
  uint8_t ch, scan;
  int64_t atUs = 0;
};

struct FakeLine {
  std::deque<Key> script;
  std::string sent;
  bool carrier = true;
  int idlePolls = 0;  // polls in a row that found nothing: the script has run out
};

inline FakeLine* line = nullptr;

// Polls with nothing to give; past the door's longest legitimate run (the 1999-poll ESC
// window) the script has run out and the test would wait for ever.
constexpr int kMaxIdlePolls = 5000;

inline bool FakeRxWaiting(ComPort*) {
  if (line->script.empty() || !line->script.front().remote) {
    if (!line->script.empty() && pc::KeyboardBufferEmpty()) {
      pc::StoreKeystroke(line->script.front().ch, line->script.front().scan);
      line->script.pop_front();
    } else if (++line->idlePolls > kMaxIdlePolls) {
      throw std::runtime_error("the door waits for a key the script does not have");
    }
    return false;
  }
  line->idlePolls = 0;
  return pc::M().Time().LocalUs() >= line->script.front().atUs;
}

inline void FakeReadChar(ComPort*, uint8_t& c) {
  c = line->script.front().ch;
  line->script.pop_front();
  LastComError = 0;
}

inline void InstallFakeDriver() {
  PortOps.RxWaiting = FakeRxWaiting;
  PortOps.ReadChar = FakeReadChar;
  PortOps.TxRoom = [](ComPort*) { return true; };
  PortOps.WriteChar = [](ComPort*, uint8_t c) { line->sent += char(c); };
  PortOps.PollModemStatus = [](ComPort*) { return uint8_t(line->carrier ? 0x80 : 0); };
  PortOps.PollLineStatus = [](ComPort*) { return uint8_t(0x60); };  // sent at once: empty
  PortOps.FlushBuffers = [](ComPort*, bool rx, bool tx) {
    if (rx)
      while (!line->script.empty() && line->script.front().remote) line->script.pop_front();
    if (tx) line->sent += "<flushed>";
  };
}

class DoorRig : public ::testing::Test {
 protected:
  DoorRig()
      : machine_(std::make_unique<pc::ManualClock>(int64_t(12) * 3600 * 1'000'000, 55'000)),
        scope_(machine_) {
    pc::InstallBios(machine_);
    pc::crt::Init();
    savedOps_ = PortOps;
    line = &line_;
    InstallFakeDriver();
    doorState = DoorState();
    doorPort = &port_;
    ResetLocalAnsi();
  }
  ~DoorRig() override {
    PortOps = savedOps_;
    doorState = DoorState();
    doorPort = nullptr;
    line = nullptr;
  }

  // A remote call: output goes to the fake port as well, the carrier is watched.
  void GoRemote() {
    doorState.localMode = false;
    doorState.carrierCheck = true;
  }
  void Caller(const std::string& keys) {
    for (char c : keys) line_.script.push_back({true, uint8_t(c), 0});
  }
  // The caller's keys, the first afterUs from now on the machine's clock, each next one
  // afterUs after the one before.
  void CallerSpaced(const std::string& keys, int64_t afterUs) {
    int64_t at = pc::M().Time().LocalUs();
    for (char c : keys) line_.script.push_back({true, uint8_t(c), 0, at += afterUs});
  }
  void Local(uint8_t ch, uint8_t scan = 0) { line_.script.push_back({false, ch, scan}); }

  const std::string& Sent() const { return line_.sent; }

  // The characters of a screen row (1-based), trailing blanks removed.
  std::string ScreenRow(int row) const {
    std::string text;
    for (int column = 0; column < pc::video::kColumns; ++column)
      text += char(pc::M().Memory()[pc::video::CellAddress(column, row - 1)]);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  uint8_t AttrAt(int column, int row) const {
    return pc::M().Memory()[pc::video::CellAddress(column - 1, row - 1) + 1];
  }

  pc::Machine machine_;
  pc::MachineScope scope_;
  FakeLine line_;
  ComPort port_;
  PortOpsTable savedOps_{};
};

}  // namespace door_test
