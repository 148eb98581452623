// A door that shows one file to the caller with paging: `show_file_door NAME [switches]`.
// It then says so and waits for a key, so the caller can see where the display stopped.
#include <string>

#include "doorkit/control/door_control.h"
#include "doorkit/io/door_io.h"
#include "platform/boot/boot.h"
#include "platform/dos/command_line.h"

namespace {

void ShowFileDoor() {
  DelkorStartUp();
  const std::string name(dos::ParamStr(1));
  doorState.firstSwitchParam = 2;
  DoorStart();
  DoorShowFile(name, true);
  DoorPrintLn("[shown]");
  DoorGetKey();
}

}  // namespace

int main(int argc, char** argv) {
  host::Boot(argc, argv, ShowFileDoor);
}
