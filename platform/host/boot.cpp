#include "platform/host/boot.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/dos/dos.h"
#include "platform/dos/program_end.h"
#include "platform/host/wiring.h"
#include "platform/pc/bios.h"
#include "platform/pc/machine.h"

extern char** environ;

namespace host {

namespace {

std::unique_ptr<pc::Clock> ClockFor(const Wiring& wiring) {
  if (wiring.virtualClock) {
    return std::make_unique<pc::VirtualClock>(wiring.clockStartLocalUs, wiring.clockRate);
  }
  return std::make_unique<pc::HostClock>();
}

}  // namespace

void Boot(int argc, char** argv, void (*program)()) {
  Wiring wiring;
  std::string error;
  if (!ParseWiring(std::getenv, wiring, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  SetCurrentWiring(wiring);

  // The machine lives until the process ends: exit procedures still use it.
  static pc::Machine machine(ClockFor(wiring));
  pc::SetMachine(&machine);
  pc::InstallBios(machine);
  dos::Install(machine, argc, argv, environ, wiring);

  program();
  dos::Halt(0);
}

}  // namespace host
