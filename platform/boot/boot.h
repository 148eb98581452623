// Starting a program on the virtual PC: wiring from the environment, the machine, BIOS, DOS,
// console and lines; then the program's main flow, and its end through Halt.
#pragma once

#include "platform/host/wiring.h"

namespace host {

// The wiring Boot read; the defaults when the program was not started through Boot.
const Wiring& BootWiring();

// Runs `program` as a DOS program would run. Never returns: the program ends through
// dos::Halt (the end of `program` is Halt(0)). A bad wiring variable ends with exit code 1
// and one line on standard error before anything else runs.
[[noreturn]] void Boot(int argc, char** argv, void (*program)());

}  // namespace host
