#include "platform/boot/boot.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "platform/boot/diagnostics.h"
#include "platform/dos/dos.h"
#include "platform/dos/program_end.h"
#include "platform/host/console.h"
#include "platform/host/wire_lines.h"
#include "platform/host/wiring.h"
#include "platform/pc/bios.h"
#include "platform/pc/machine.h"
#include "platform/xmem/xmem.h"

extern char** environ;

namespace host {

namespace {

Wiring bootWiring;

std::unique_ptr<pc::Clock> ClockFor(const Wiring& wiring) {
  if (wiring.virtualClock) {
    return std::make_unique<pc::VirtualClock>(wiring.clockStartLocalUs, wiring.clockRate);
  }
  return std::make_unique<pc::HostClock>();
}

// The device of the controlling terminal (tty_nr of /proc/self/stat); 0: none.
dev_t ControllingTerminal() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 1));  // after the program's name
  std::string state;
  long ppid = 0, pgrp = 0, session = 0;
  unsigned long ttyNr = 0;
  fields >> state >> ppid >> pgrp >> session >> ttyNr;
  return makedev((ttyNr >> 8) & 0xFFF, (ttyNr & 0xFF) | ((ttyNr >> 12) & 0xFFF00));
}

// Whether the device at `path` is the controlling terminal (or /dev/tty, which stands for it).
bool IsControllingTerminal(const std::string& path) {
  struct stat device, generic;
  if (stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return false;
  if (stat("/dev/tty", &generic) == 0 && device.st_rdev == generic.st_rdev) return true;
  const dev_t terminal = ControllingTerminal();
  return terminal != 0 && device.st_rdev == terminal;
}

// Whether a port is wired to stdin/stdout while either is a terminal, or to the controlling
// terminal as a serial device: that terminal is then the caller's, never the sysop's.
bool LineIsTerminal(const Wiring& wiring) {
  for (const LineWiring& line : wiring.com) {
    if (line.kind == LineWiring::Kind::kStdio && (isatty(STDIN_FILENO) || isatty(STDOUT_FILENO)))
      return true;
    if (line.kind == LineWiring::Kind::kTty && IsControllingTerminal(line.path)) return true;
  }
  return false;
}

// A wiring that cannot be carried out: its one line on standard error and in the log, and the
// end with exit code 1.
[[noreturn]] void Refuse(const std::string& error) {
  std::fprintf(stderr, "%s\n", error.c_str());
  SysopNotice(error);
  LogEnd(1);
  std::exit(1);
}

}  // namespace

const Wiring& BootWiring() {
  return bootWiring;
}

void Boot(int argc, char** argv, void (*program)()) {
  StartDiagnostics();
  Wiring& wiring = bootWiring;
  std::string error;
  if (!ParseWiring(std::getenv, wiring, error)) Refuse(error);
  AimDiagnostics(wiring);

  // The machine lives until the process ends: exit procedures still use it.
  static pc::Machine machine(ClockFor(wiring));
  pc::SetMachine(&machine);
  pc::InstallBios(machine);
  dos::Install(machine, argc, argv, environ, wiring);
  xmem::Install(machine, {wiring.emsKb, wiring.xmsKb});
  // The lines first: a listening port waits for its caller before the sysop's screen starts.
  if (!WireLines(machine, wiring, error)) Refuse(error);
  if (wiring.fossil) InstallFossilOnLines();
  ConsoleStarted(StartConsole(wiring, LineIsTerminal(wiring)));

  program();
  dos::Halt(0);
}

}  // namespace host
