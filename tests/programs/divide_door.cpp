// A door that divides by zero once the kit has started: the kit must trap the run-time
// error, report it on both sides, write the drop files back and end with exit code 0.
// With -r the door turns the report off first, so the error number stays the exit code.
#include <string_view>

#include "doorkit/control/door_control.h"
#include "doorkit/io/door_io.h"
#include "platform/boot/boot.h"
#include "platform/dos/command_line.h"

namespace {

volatile int divisor = 0;

// The processor's divide fault is what the door must meet, not the sanitizer's report.
__attribute__((no_sanitize("undefined"))) int Divide(int n) {
  return n / divisor;
}

void DivideDoor() {
  DelkorStartUp();
  // -r is the door's own leading parameter; the kit's switches follow it.
  if (dos::ParamStr(1) == std::string_view("-r")) {
    doorState.reportRunErrors = false;
    doorState.firstSwitchParam = 2;
  }
  DoorStart();
  DoorPrintLn("Dividing by zero...");
  DoorPrintLn(IntToStr(Divide(100)));
}

}  // namespace

int main(int argc, char** argv) {
  host::Boot(argc, argv, DivideDoor);
}
