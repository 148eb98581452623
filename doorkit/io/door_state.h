// DoorState: the kit's switches and run-time values, one global record that output, input,
// the status bar and the watchdog consult. It starts with the values below before anything
// runs; start-up sets it from the command line and the drop files, and a door may change it.
#pragma once

#include <cstdint>

#include "platform/pstring.h"

struct ComPort;

struct DoorState {
  uint8_t nodeNumber = 0;              // node 0-9 of this door instance, part of drop-file names
  uint8_t firstSwitchParam = 1;        // first command-line parameter the kit examines
  uint8_t statusTextColour = 0;        // text colour of the two status lines
  uint8_t statusHighlightColour = 4;   // colour a caret (^) in a status line switches to
  uint8_t statusBackColour = 15;       // background of the two status lines
  uint8_t statusPage = 0;              // status-bar page last drawn, 0: none yet
  bool statusBarShown = false;         // status lines on rows 1-2, local window from row 3
  bool macroCodes = true;              // expand @macro@ names in output
  bool pipeCodes = true;               // translate |nn colour codes in output
  bool atCodes = true;                 // translate @Xnn colour codes in output
  PString<79> hostDir;                 // host drop-file directory with its backslash, or empty
  PString<79> msgBaseDir;              // message-base directory of the conference, or "NODIR"
  PString<255> doorTitle;              // first line of status-bar page 9
  bool userFileLoaded = false;         // the user drop file was read
  bool sysopKeysOff = false;           // local keys are not offered to the sysop keys
  bool hostConfigLoaded = false;       // the host configuration file was read
  bool timeCheck = true;               // the caller's time limit is enforced
  bool tallScreen = false;             // the local screen runs with 43/50 rows
  bool monochrome = false;             // the local display was in mode 7 at start
  bool ansi = false;                   // colour and attribute sequences are sent
  bool localMode = true;               // no serial port: nothing sent or read remotely
  bool carrierCheck = true;            // a lost carrier ends the door
  bool quietMode = false;              // bell characters are not sounded locally
  bool lastKeyRemote = false;          // the key last read came from the caller
  bool inputEscaped = false;           // the last DoorInputLine ended with ESC
  bool reportRunErrors = true;         // the exit procedure shows the run-time error report
  uint16_t inactivityTimeout = 180;    // seconds idle before the door ends
  uint16_t inactivityWarning = 120;    // seconds idle before the caller is warned
  bool internalAnsi = false;           // the internal ANSI emulation switch was given
  bool statusHighlightOn = false;      // caret toggle state while a status line is drawn
  uint16_t receiveBufferSize = 5000;   // receive buffer asked for when the port is opened
  uint16_t transmitBufferSize = 5000;  // transmit buffer asked for when the port is opened
};

extern DoorState doorState;

// The caller's open port; null in local mode. Door start-up opens it and the exit procedure
// closes it.
extern ComPort* doorPort;
