#include "doorkit/control/sysop_shell.h"

#include "doorkit/io/door_io.h"

namespace {

// TEMPORARY STAND-IN: the kit's DOS shell (DoorSetEnv with this prompt, then DoorShell with
// an empty command) is not built yet; until it is, the shell returns at once.
void RunInteractiveShell(std::string_view /*promptSetting*/) {}

}  // namespace

void SysopShell() {
  DoorPrint("SysOp has left the building...");
  RunInteractiveShell("PROMPT=Type \"EXIT\" to return to DELKOR Version 2.67$_$p$g");
  DiscardPending();
  DoorPrint("Thnx for waiting.");
}
