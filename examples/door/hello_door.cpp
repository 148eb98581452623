// The smallest door on the kit: the example of the README.
#include "doorkit/control/door_control.h"
#include "doorkit/io/door_io.h"
#include "platform/boot/boot.h"

void HelloDoor() {
  DelkorStartUp();                       // the serial layer and the tick timer
  DoorStart();                           // command line, drop files, the caller's port
  DoorPrintLn("|11Hello, @USERNAME@!");  // pipe codes, macros, @X codes translated
  PString<255> answer;
  DoorInputLine(answer, 20, false, false, '.');
  DoorPrint("You said: ");
  DoorPrintVerbatim(answer);  // as typed: a caller's |09 or @USERNAME@ is text
  DoorNewLine();
}  // the kit writes the drop files back on every end

int main(int argc, char** argv) { host::Boot(argc, argv, HelloDoor); }
