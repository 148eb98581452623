// Program end as a DOS program's run-time library gives it: the exit-procedure chain, the exit
// code, run-time errors with their location, and signals that end the program.
//
// Halt(code) sets ExitCode, clears ErrorAddr and runs the chain: while ExitProc is set, take
// it, clear it, call it. An exit procedure chains by saving the old ExitProc when it installs
// itself and putting it back when it runs. Halt (or a run-time error) inside an exit procedure
// sets the exit code and goes on with the rest of the chain; the procedure that called it does
// not continue. After the chain: pc::PowerOff(), then, when
// ErrorAddr is still set, "Runtime error N at SSSS:OOOO." on standard output, then the process
// exits with ExitCode.
#pragma once

#include <cstdint>

#include "platform/pc/machine.h"

namespace dos {

using ExitProcedure = void (*)();

extern ExitProcedure ExitProc;  // the current exit procedure, null when none
extern uint16_t ExitCode;       // 0-255
extern pc::FarPtr ErrorAddr;    // location of a run-time error; 0 (null) otherwise

[[noreturn]] void Halt(uint16_t code = 0);
// Run-time error n at the caller's location.
[[noreturn]] void RunError(uint16_t code);
// Run-time error n at a given location.
[[noreturn]] void RunErrorAt(uint16_t code, pc::FarPtr where);

// The segment:offset of a code address: its offset into the loaded program file (executable
// or library) it lies in, high 16 bits as segment, low 16 bits as offset, so
// "addr2line -e <program> 0xSSSSOOOO" names the place.
pc::FarPtr LocationOf(const void* codeAddress);

// Signals. SIGHUP, SIGTERM and SIGINT only set a flag; the next platform call made with
// interrupts enabled and outside hardware interrupt handlers ends the program through
// Halt(128 + signal number): 129 hangup, 130 interrupt, 143 terminate. While the exit chain
// runs, such a signal ends the exit procedure that is waiting at the idle point; the chain
// goes on and the exit code stays. A division by zero (SIGFPE) becomes run-time error 200 at
// the faulting instruction. A file-size limit (SIGXFSZ) does not end the program: the write
// fails as on a full disk. A line whose caller's terminal hangs up (a pty's other side
// closed) is, for a program with a hangup handler, the hangup signal the host's terminal
// driver would send, unless another termination signal is already waiting: it ends the call
// even where the program ignores a lost carrier. Other programs see only the carrier fall.
void InstallSignals(pc::Machine& machine);
// Replaces the default end on a hangup signal: `handler` runs at the next platform call
// instead (null: back to the default).
void SetHangupHandler(void (*handler)());
// Acts on a signal that arrived (the machine calls it at platform calls).
void CheckSignals();
// Whether the program is running its exit chain.
bool Ending();
// Inside the exit chain: leaves the exit procedure that is running and goes on with the rest
// of the chain; the exit code and error location stay as they are.
[[noreturn]] void LeaveExitProcedure();

}  // namespace dos
