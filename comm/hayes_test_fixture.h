// A virtual PC whose COM1 is a socket line with the scripted Hayes modem at its far end, the
// port open on it and a modem record made for it; the clock moves only at the idle point.
#pragma once

#include <vector>

#include "comm/socket_line_fixture.h"
#include "tests/modem/scripted_modem.h"

namespace comm_test {

// A stretch of machine time in BIOS ticks.
inline double Ticks(int64_t us) {
  return double(us) * pc::kTicksPerDay / pc::kDayUs;
}

class HayesTest : public SocketLineTest {
 protected:
  HayesTest() : modem_(TakeFarEnd()) {
    line_.SetRawKeys(true);  // the modem's answers are not a caller's keys
    machine_.AddIdleSource(&modem_);
    ModemInit(record_, port_);
    reported_.clear();
    port_->ErrorHook = [](void*, uint16_t& code) { reported_.push_back(code); };
  }
  ~HayesTest() override {
    ModemFree(record_);
    machine_.RemoveIdleSource(&modem_);
  }
  int64_t NowUs() { return machine_.Time().LocalUs(); }

  test_modem::ScriptedModem modem_;
  ModemRecord* record_ = nullptr;
  // What the port's error hook was told.
  static inline std::vector<uint16_t> reported_;
};

}  // namespace comm_test
