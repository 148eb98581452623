// Screen-control operations: short ANSI sequences sent with DoorPrint.
#include "doorkit/io/screen_control.h"

#include <string>

#include "doorkit/io/colour_codes.h"
#include "doorkit/io/door_output.h"
#include "doorkit/io/door_state.h"
#include "doorkit/io/text_format.h"

void DoorSetForeground(uint8_t colour) {
  if (doorState.ansi) DoorPrint(AnsiForeground(colour) + "m");
}

void DoorSetBackground(uint8_t colour) {
  if (doorState.ansi) DoorPrint(AnsiBackground(colour, false) + "m");
}

void DoorSetColours(uint8_t foreground, uint8_t background) {
  if (!doorState.ansi) return;
  bool pipeCodes = doorState.pipeCodes;
  doorState.pipeCodes = true;
  PString<255> codes("|");
  codes += TwoDigits(foreground);
  codes += '|';
  codes += TwoDigits(background + 40);
  DoorPrint(codes);
  doorState.pipeCodes = pipeCodes;
}

void DoorClearScreen() {
  // ED - erase display, then CUP - home: a BBS terminal homes on the erase, a VT terminal
  // does not, and both are to show the screen the same way.
  DoorPrint("\x1B[2J\x1B[H");
}

void DoorGotoXY(uint8_t column, uint8_t row) {
  DoorPrint("\x1B[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void DoorSaveCursor() {
  DoorPrint("\x1B[s");
}

void DoorRestoreCursor() {
  DoorPrint("\x1B[u");
}
