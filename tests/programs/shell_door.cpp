// A door that hands the machine to DOS, for end-to-end tests of the kit's shell call.
// With SHELL_DOOR_COMMAND set it runs that command through DoorShell, says how the command
// ended and ends; with SHELL_DOOR_STDIN=COM1 as well, its standard input is the caller's line
// first (as a door does for a transfer program whose command redirects only its output).
// Otherwise it waits for a key (the sysop's Alt-J among them is the kit's own) and ends,
// naming the key on its last line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "doorkit/control/door_control.h"
#include "doorkit/io/door_io.h"
#include "doorkit/shell/door_shell.h"
#include "platform/boot/boot.h"
#include "platform/dos/dos.h"

namespace {

std::string Hex(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

// The command with the device on standard input; its result in hexadecimal.
std::string RunWithInput(const char* command, const char* device) {
  dos::Handle line = 0, saved = 0;
  if (dos::Open(device, dos::kAccessReadWrite, line) != dos::kOk) return "input not opened";
  dos::Duplicate(dos::kStdIn, saved);
  dos::ForceDuplicate(line, dos::kStdIn);
  dos::Close(line);
  uint16_t result = DoorShell(command);
  dos::ForceDuplicate(saved, dos::kStdIn);
  dos::Close(saved);
  return Hex(result);
}

void ShellDoor() {
  DelkorStartUp();
  DoorStart();
  if (const char* command = std::getenv("SHELL_DOOR_COMMAND")) {
    const char* input = std::getenv("SHELL_DOOR_STDIN");
    DoorPrintLn("Shell ended " + (input ? RunWithInput(command, input) : Hex(DoorShell(command))));
    return;
  }
  DoorPrintLn("Alt-J for DOS, any other key to end.");
  DoorPrintLn(std::string("Ended by ") + char(DoorGetKey()));
}

}  // namespace

int main(int argc, char** argv) {
  host::Boot(argc, argv, ShellDoor);
}
