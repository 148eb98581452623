// A door that hands the machine to DOS, for end-to-end tests of the kit's shell call.
// With SHELL_DOOR_COMMAND set it runs that command through DoorShell, its standard input the
// caller's line (as a transfer program wants it), says how the command ended and ends.
// Otherwise it waits for a key (the sysop's Alt-J among them is the kit's own) and ends,
// naming the key on its last line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "doorkit/control/door_control.h"
#include "doorkit/io/door_io.h"
#include "doorkit/shell/door_shell.h"
#include "platform/dos/dos.h"
#include "platform/host/boot.h"

namespace {

// The command with the caller's line on standard input; its result in hexadecimal.
std::string RunOnTheLine(const char* command) {
  dos::Handle line = 0, saved = 0;
  if (dos::Open("COM1", dos::kAccessReadWrite, line) != dos::kOk) return "COM1 not opened";
  dos::Duplicate(dos::kStdIn, saved);
  dos::ForceDuplicate(line, dos::kStdIn);
  dos::Close(line);
  uint16_t result = DoorShell(command);
  dos::ForceDuplicate(saved, dos::kStdIn);
  dos::Close(saved);
  char text[8];
  std::snprintf(text, sizeof text, "%04X", result);
  return text;
}

void ShellDoor() {
  DelkorStartUp();
  DoorStart();
  if (const char* command = std::getenv("SHELL_DOOR_COMMAND")) {
    DoorPrintLn("Shell ended " + RunOnTheLine(command));
    return;
  }
  DoorPrintLn("Alt-J for DOS, any other key to end.");
  DoorPrintLn(std::string("Ended by ") + char(DoorGetKey()));
}

}  // namespace

int main(int argc, char** argv) {
  host::Boot(argc, argv, ShellDoor);
}
