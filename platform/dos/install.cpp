#include <unistd.h>

#include <climits>
#include <string>

#include "platform/dos/child_lines.h"
#include "platform/dos/dos.h"
#include "platform/dos/psp.h"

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
  SetDefaultComspec();
  LoadProgramMemory(EnvStrings(), ParamStr(0).str(), CommandTail());
  ResetDiskTransferArea();
  // With the console on a socket the door's own descriptors are the BBS's (often /dev/null):
  // the standard handles are the console, so a child gets the sysop's attached terminal.
  bool stdioIsCon = wiring.console == host::Wiring::Console::kSocket;
  for (size_t i = 0; i < wiring.com.size(); ++i) {
    const host::LineWiring& line = wiring.com[i];
    stdioIsCon = stdioIsCon || line.kind == host::LineWiring::Kind::kStdio;
    ChildLines::SetRawKeys(int(i + 1), line.rawKeys);
  }
  ResetHandles(stdioIsCon);
  FileMode = 2;
  pc::SetIntVec(0x21, Int21);
  pc::SetIntVec(0x24, DefaultCriticalHandler);
  InstallSignals(machine);
}

}  // namespace dos
