// A door whose last act is to show a file without paging: `last_screen_door NAME [key]
// [switches]`. It ends the moment the file has been handed to the output path, as a door does
// that shows a closing picture or a score list and hands the caller back; with `key` it waits
// for a key after the file instead, so that the kit ends the call (time limit, inactivity).
#include <string>

#include "doorkit/control/door_control.h"
#include "doorkit/io/door_io.h"
#include "platform/boot/boot.h"
#include "platform/dos/command_line.h"

namespace {

void LastScreenDoor() {
  DelkorStartUp();
  const std::string name(dos::ParamStr(1));
  const bool waitForKey = std::string(dos::ParamStr(2)) == "key";
  doorState.firstSwitchParam = waitForKey ? 3 : 2;
  DoorStart();
  DoorShowFile(name, false);
  if (waitForKey) DoorGetKey();
}

}  // namespace

int main(int argc, char** argv) {
  host::Boot(argc, argv, LastScreenDoor);
}
