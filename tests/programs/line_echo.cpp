// Echoes COM1 in capitals by polling the UART's registers, for the end-to-end test of the
// line transports. "q" ends it with "bye" (which must reach the caller before the program
// is gone); so does the loss of carrier, with exit code 3. It starts by waiting for carrier,
// since a pty's caller comes after the start.
#include <cctype>
#include <cstdint>

#include "platform/boot/boot.h"
#include "platform/dos/program_end.h"
#include "platform/pc/machine.h"
#include "platform/pc/uart16550.h"

namespace {

using namespace pc::uart;

constexpr uint16_t kCom1 = 0x3F8;

void Put(uint8_t c) {
  while (!(pc::In8(kCom1 + kLsr) & kLsrThre)) pc::Idle();
  pc::Out8(kCom1 + kThr, c);
}

void Program() {
  while (!(pc::In8(kCom1 + kMsr) & kMsrDcd)) pc::Idle();
  while (true) {
    if (pc::In8(kCom1 + kLsr) & kLsrDr) {
      uint8_t c = pc::In8(kCom1 + kRbr);
      if (c == 'q') break;
      Put(uint8_t(std::toupper(c)));
    } else if (!(pc::In8(kCom1 + kMsr) & kMsrDcd)) {
      // The last character may have come in between the two reads, as carrier fell.
      if (pc::In8(kCom1 + kLsr) & kLsrDr) continue;
      dos::Halt(3);
    } else {
      pc::Idle();
    }
  }
  for (char c : "bye") {
    if (c) Put(uint8_t(c));
  }
}

}  // namespace

int main(int argc, char** argv) {
  host::Boot(argc, argv, Program);
}
