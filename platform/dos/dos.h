// DOS of the virtual PC: chief header. Install sets up the DOS state of a program and hooks
// int 21h; the C++ functions of the included headers are the same services, called directly.
#pragma once

#include "platform/dos/arena.h"
#include "platform/dos/command_line.h"
#include "platform/dos/errors.h"
#include "platform/dos/fcb.h"
#include "platform/dos/files.h"
#include "platform/dos/find.h"
#include "platform/dos/loader.h"
#include "platform/dos/paths.h"
#include "platform/dos/program_end.h"
#include "platform/dos/psp.h"
#include "platform/host/wiring.h"
#include "platform/pc/machine.h"

namespace dos {

// Drives from the wiring (default: C is "/", current directory from the process), the DOS
// version, the environment, the command line, the program's memory (psp.h), the standard
// handles, int 21h and int 24h (the
// default critical-error handler, which answers Fail), and the signal handling of program end.
//
// int 21h functions: 0Eh, 19h select/get drive; 1Ah, 2Fh DTA; 25h, 35h vectors; 29h parse a
// file name into an FCB; 2Ah, 2Ch date and time from the machine clock; 30h version; 39h-3Bh
// directories; 3Ch-43h files; 44h 00h, 0Ah device information; 45h, 46h duplicate handles;
// 47h current directory; 48h-4Ah memory; 4B00h run a program; 4Ch end; 4Dh child's return
// code; 4Eh, 4Fh search; 50h, 51h, 62h current PSP; 52h DOS's internal list; 56h rename; 57h
// file time (get); 59h extended error; 5Ah create a uniquely named file; 5Bh create new. Names are
// ASCIIZ at DS:DX in the address space. Errors come back as DOS returns them: carry set and the
// error code in AX.
void Install(pc::Machine& machine, int argc, char** argv, char** envp, const host::Wiring& wiring);

// The disk transfer area goes back to offset 80h of the current PSP.
void ResetDiskTransferArea();

// The int 21h dispatcher (what Install puts in the vector table).
void Int21(pc::Regs& regs);

// The DOS version Install set (30h): major, minor.
uint8_t VersionMajor();
uint8_t VersionMinor();

}  // namespace dos
