// The kit's start-up: every door calls DoorStart once, after reading its own settings and
// before anything is shown to the caller. It chains the kit's exit procedure, reads the
// command line and the drop files, and either stays local or opens the caller's port.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos/program_end.h"

struct ModemRecord;

// The modem record made on the caller's port; null in local mode.
extern ModemRecord* doorModem;
// The UART driver serves the caller's port (false: the FOSSIL driver).
extern bool uartPort;
// What start-up found and the exit procedure puts back: the exit procedure the kit's
// replaced, the local text attribute and the video mode (crt::LastMode form).
extern dos::ExitProcedure savedExitProc;
extern uint8_t savedTextAttr;
extern uint16_t savedVideoMode;

// Installs the exit procedure, reads the switches and drop files, and opens the port for a
// remote call (both drop files read, not local). Ends the program when a switch is wrong, the
// help is asked for, or the port cannot be opened or has no carrier.
void DoorStart();

// Opens the caller's port as the user drop file names it, keeping the line settings the host
// left, with hardware flow control and a modem record. Returns only with the port open and,
// when the carrier is checked, carrying one.
void OpenDoorPort();
// Shows why the port cannot serve the call and ends the program with exit code `code`.
[[noreturn]] void PortFatal(std::string_view text, uint8_t code);
