#include "doorkit/control/exit_proc.h"

#include "comm/comport.h"
#include "doorkit/control/door_start.h"
#include "doorkit/control/drop_files.h"
#include "doorkit/control/run_error_report.h"
#include "doorkit/io/door_io.h"
#include "platform/dos/files.h"
#include "platform/dos/program_end.h"
#include "platform/pc/crt.h"

namespace {

constexpr uint8_t kReadWriteOpenMode = 2;
constexpr uint16_t kDrainTicks = 10;

// An error in one door must not look like a failure to the host's batch logic: the error is
// shown to both sides and the program ends with exit code 0, with no message of its own.
void ReportRunError() {
  ShowRunErrorReport(uint8_t(dos::ExitCode));
  dos::ExitCode = 0;
  dos::ErrorAddr = 0;
  DoorNewLine();
}

// What is still queued may go out for about half a second while the caller is there; then
// the port is closed with DTR and RTS left up (start-up cleared OptDropLinesOnClose), so the
// host keeps the caller. A start-up that failed to open the port has none to close.
// The transmitter is empty also while the driver holds its ring back (CTS off): the ring
// is waited for too, or it goes with the port.
void CloseDoorPort() {
  if (doorPort != nullptr) {
    if (CarrierPresent(doorPort) && (!TransmitterEmpty(doorPort) || doorPort->OutCount != 0)) {
      DrainOutput(doorPort, kDrainTicks);
    }
    FlushInput(doorPort);
    PortOps.ClosePort(doorPort);
  }
  doorState.carrierCheck = false;
  ModemFree(doorModem);
}

void RestoreLocalScreen() {
  if (pc::crt::LastMode() != savedVideoMode) pc::crt::TextMode(savedVideoMode);
  pc::crt::SetTextAttr(savedTextAttr);
  pc::crt::WriteText("");
  RestoreCursorShape();
}

}  // namespace

void DoorExitProc() {
  dos::ExitProc = savedExitProc;
  WriteBackDropFiles();
  if (doorState.reportRunErrors && dos::ErrorAddr != 0) ReportRunError();
  if (!doorState.localMode) CloseDoorPort();
  dos::FileMode = kReadWriteOpenMode;
  RestoreLocalScreen();
}
