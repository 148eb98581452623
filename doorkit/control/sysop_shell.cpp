#include "doorkit/control/sysop_shell.h"

#include "doorkit/io/door_io.h"
#include "doorkit/shell/door_shell.h"

// The interpreter's prompt tells the sysop how to come back; a shell that fails is not
// reported, the door carries on.
void SysopShell() {
  DoorPrint("SysOp has left the building...");
  DoorSetEnv(PString<255>("PROMPT=Type \"EXIT\" to return to DELKOR Version 2.67$_$p$g"));
  DoorShell(PString<255>());
  DiscardPending();
  DoorPrint("Thnx for waiting.");
}
