// The port registry, the serial layer's start-up and its termination handler.
#include "comm/port_ops.h"

#include "comm/null_driver.h"
#include "comm/uart_driver.h"
#include "platform/dos/program_end.h"

PortSlotTable PortSlots;

namespace {

dos::ExitProcedure previousExitProc = nullptr;

// Runs at program end after every exit procedure installed later, then hands on.
void ComExitProc() {
  CloseForgottenPorts();
  dos::ExitProc = previousExitProc;
}

}  // namespace

void CloseForgottenPorts() {
  for (int n = 1; n <= kPortSlotCount; ++n)
    if (ComPort*& entry = PortSlots[n]; entry != nullptr) entry->CloseProc(entry);
}

void ComStartUp() {
  PortSlots = {};
  previousExitProc = dos::ExitProc;
  dos::ExitProc = ComExitProc;
  InstallNullDriver();
  UartDriverStartUp();
  InstallUartDriver();
}
