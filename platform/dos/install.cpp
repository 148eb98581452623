#include <unistd.h>

#include <climits>
#include <string>

#include "platform/dos/dos.h"

namespace dos {

namespace {
uint8_t versionMajor = 6, versionMinor = 22;
}  // namespace

uint8_t VersionMajor() {
  return versionMajor;
}
uint8_t VersionMinor() {
  return versionMinor;
}

void Install(pc::Machine& machine, int argc, char** argv, char** envp, const host::Wiring& wiring) {
  pc::MachineScope scope(machine);
  versionMajor = wiring.dosMajor;
  versionMinor = wiring.dosMinor;
  char cwd[PATH_MAX];
  SetDrives(wiring.drives, getcwd(cwd, sizeof cwd) ? cwd : "/");
  SetCommandLine(argc, argv);
  SetEnvironment(envp);
  bool stdioIsLine = false;
  for (const host::LineWiring& line : wiring.com) {
    stdioIsLine = stdioIsLine || line.kind == host::LineWiring::Kind::kStdio;
  }
  ResetHandles(stdioIsLine);
  FileMode = 2;
  pc::SetIntVec(0x21, Int21);
  pc::SetIntVec(0x24, DefaultCriticalHandler);
  InstallSignals(machine);
}

}  // namespace dos
