#include "doorkit/shell/door_shell.h"

#include "doorkit/io/door_state.h"
#include "doorkit/shell/stub_code.h"

UartState shellPortState;

namespace {

// Expanded memory, then extended memory, then a swap file; no reserving on a network drive.
constexpr uint16_t kDoorMethod = kSwapToEms | kSwapToXms | kSwapToFile | kNoReserveOnNetwork;
constexpr uint16_t kAlwaysSwap = 0xFFFF;

}  // namespace

void ShellStartUp() {
  ResetEnvTable();
  ResetInterpreter();
  SaveStartVectors();
  LayStubCode();
}

void SuspendDoorPort() {
  if (doorState.localMode) return;
  PortOps.SaveHwState(doorPort, shellPortState);
  PortOps.DisablePortIrq(doorPort, true);
}

void ResumeDoorPort() {
  if (doorState.localMode) return;
  PortOps.RestoreHwState(doorPort, shellPortState);
  PortOps.EnablePortIrq(doorPort, true);
}

uint16_t DoorShell(const PString<255>& command) {
  SuspendDoorPort();
  PString<255> parameters;
  if (!command.empty()) parameters = "/C " + command.str();
  uint16_t result = RunProgram("", parameters, kDoorMethod, kAlwaysSwap, true);
  ResumeDoorPort();
  return result;
}

void DoorSetEnv(const PString<255>& text) {
  SetEnvString(text);
}
