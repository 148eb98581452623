// TEMPORARY STAND-IN for the kit's start-up (see door_start.h): the exit procedure below only
// puts back the one it replaced; the door stays in local mode as DoorState starts it.
#include "doorkit/control/door_start.h"

#include "platform/dos/program_end.h"

namespace {

dos::ExitProcedure savedExitProc = nullptr;

void DoorExitProc() {
  dos::ExitProc = savedExitProc;
}

}  // namespace

void DoorStart() {
  savedExitProc = dos::ExitProc;
  dos::ExitProc = DoorExitProc;
}
