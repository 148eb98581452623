// DOS of the virtual PC: chief header. Install sets up the DOS state of a program and hooks
// int 21h; the C++ functions of the included headers are the same services, called directly.
#pragma once

#include "platform/dos/command_line.h"
#include "platform/dos/errors.h"
#include "platform/dos/files.h"
#include "platform/dos/find.h"
#include "platform/dos/paths.h"
#include "platform/dos/program_end.h"
#include "platform/host/wiring.h"
#include "platform/pc/machine.h"

namespace dos {

// Drives from the wiring (default: C is "/", current directory from the process), the DOS
// version, the environment, the command line, the standard handles, int 21h and int 24h (the
// default critical-error handler, which answers Fail), and the signal handling of program end.
//
// int 21h functions: 0Eh, 19h select/get drive; 1Ah, 2Fh DTA; 25h, 35h vectors; 2Ah, 2Ch date
// and time from the machine clock; 30h version; 39h-3Bh directories; 3Ch-43h files; 47h
// current directory; 4Ch end; 4Eh, 4Fh search; 56h rename; 57h file time (get); 59h extended
// error; 5Bh create new. Names are ASCIIZ at DS:DX in the address space. Errors come back as
// DOS returns them: carry set and the error code in AX.
void Install(pc::Machine& machine, int argc, char** argv, char** envp, const host::Wiring& wiring);

// The int 21h dispatcher (what Install puts in the vector table).
void Int21(pc::Regs& regs);

// The DOS version Install set (30h): major, minor.
uint8_t VersionMajor();
uint8_t VersionMinor();

}  // namespace dos
