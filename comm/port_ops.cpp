// The port registry, the serial layer's start-up and its termination handler.
#include "comm/port_ops.h"

#include "comm/fossil_driver.h"
#include "comm/null_driver.h"
#include "comm/uart_driver.h"
#include "platform/dos/program_end.h"

PortSlotTable PortSlots;

namespace {

dos::ExitProcedure previousExitProc = nullptr;
bool exitProcChained = false;

// Runs at program end after every exit procedure installed later, then hands on.
void ComExitProc() {
  exitProcChained = false;
  dos::ExitProc = previousExitProc;
  CloseForgottenPorts();
}

}  // namespace

void CloseForgottenPorts() {
  for (int n = 1; n <= kPortSlotCount; ++n)
    if (ComPort*& entry = PortSlots[n]; entry != nullptr) entry->CloseProc(entry);
}

void ComStartUp() {
  PortSlots = {};
  if (!exitProcChained) {  // a second start-up must not chain the handler to itself
    exitProcChained = true;
    previousExitProc = dos::ExitProc;
    dos::ExitProc = ComExitProc;
  }
  InstallNullDriver();
  InstallFossilDriver();
  UartDriverStartUp();
  InstallUartDriver();
}
