#include "doorkit/control/sysop_endings.h"

#include <string>

#include "comm/comport.h"
#include "doorkit/control/door_user.h"
#include "doorkit/control/host_config.h"
#include "doorkit/control/watchdog.h"
#include "doorkit/io/door_io.h"
#include "platform/dos/program_end.h"

namespace {

constexpr uint16_t kCountdownStepMs = 200;
constexpr uint16_t kBackToBbsExitCode = 1;

}  // namespace

void ReturnCallerToBbs() {
  DoorSetColours(15, 0);
  DoorClearScreen();
  DoorPrintLn("\a");
  DoorPrintLn("The Sysop is throwing you out of the door!");
  DoorPrintLn("Standby as control returns to " + hostConfig.bbsName.str());
  for (char n = '5'; n >= '1'; --n) {
    DoorPrint(std::string{n, ' '});
    DelayMs(kCountdownStepMs);
  }
  DoorPrint("Poff!");
  dos::Halt(kBackToBbsExitCode);
}

void LockCallerOut() {
  doorUser.securityLevel = 0;
  DoorShowFile(hostConfig.textFileDir + "LOCKOUT", false);
  HangUpAndExit();
}
