// The kit's command-line switches (-A, -C, -D, -I, -L, -N, -Q, -T, -?), the host directory
// from PCEXPRESS, and the start-up messages that end the program before the door runs.
//
// All messages here go to the local screen only, as plain lines through the program's
// standard output: no colour codes, nothing to the port.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pstring.h"

// Start-up error numbers; each is also the program's exit code.
constexpr uint8_t kBadArgument = 1;  // a parameter that is not a switch
constexpr uint8_t kBadNode = 2;      // a node switch longer than -Nx

// Reads the switches in two passes with the drop files read between them: pass 1 takes ?, N
// and Q (the node names the drop files); pass 2 takes A, C, L, T and I, so that those
// override what the user drop file says. Letters no pass knows are ignored.
void ReadCommandLine();

// The value of PCEXPRESS as the host gave it (the first "PCEXPRESS=" string, the name in
// capitals), cut to 255 characters; empty when it is not set.
PString<255> HostHomeVariable();
// The host directory made from that value: a closing backslash added when there is none.
PString<79> HostDirFrom(std::string_view home);

// Lists the switches and ends the program with exit code 0.
[[noreturn]] void ShowSwitchHelp();
// Shows start-up error `number` (with `text` when it is not empty) and ends the program with
// exit code `number`.
[[noreturn]] void StartupError(std::string_view text, uint8_t number);
