// A door that turns the sysop keys off and reports the code of each of the next three keys
// it is given, so a test can see that every local key reaches the door unchanged.
#include <cstdio>

#include "doorkit/control/door_control.h"
#include "doorkit/io/door_io.h"
#include "platform/boot/boot.h"

void KeysOffDoor() {
  DelkorStartUp();
  DoorStart();
  doorState.sysopKeysOff = true;
  DoorPrintLn("Keys off.");
  for (int n = 0; n < 3; ++n) {
    char code[8];
    std::snprintf(code, sizeof code, "[%02X]", DoorGetKey());
    DoorPrint(code);
  }
  DoorNewLine();
}

int main(int argc, char** argv) {
  host::Boot(argc, argv, KeysOffDoor);
}
