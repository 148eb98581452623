#include "doorkit/control/exit_proc.h"

#include "doorkit/control/door_start.h"
#include "doorkit/control/drop_files.h"
#include "doorkit/control/run_error_report.h"
#include "doorkit/io/door_output.h"
#include "doorkit/io/door_state.h"
#include "doorkit/io/local_screen.h"
#include "platform/dos/files.h"
#include "platform/dos/program_end.h"
#include "platform/pc/crt.h"

namespace {

constexpr uint8_t kReadWriteOpenMode = 2;

// An error in one door must not look like a failure to the host's batch logic: the error is
// shown to both sides and the program ends with exit code 0, with no message of its own.
void ReportRunError() {
  ShowRunErrorReport(uint8_t(dos::ExitCode));
  dos::ExitCode = 0;
  dos::ErrorAddr = 0;
  DoorNewLine();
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
  // Still to come with remote calls (the port steps): when not in local mode, let what is
  // queued drain for about half a second while the carrier holds, flush the input, close the
  // port with DTR and RTS left up, clear carrierCheck and free the modem record. Until then
  // start-up never leaves a port open.
  dos::FileMode = kReadWriteOpenMode;
  RestoreLocalScreen();
}
