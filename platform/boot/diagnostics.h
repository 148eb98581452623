// What the sysop must learn of a call when no screen shows it: copies of the texts the
// program shows only on the local screen as it fails or ends, on standard error; and the
// DELKOR_LOG file, with one logfmt line at the start of a call, at the end of the program and
// for each failure:
//
//   time=2026-03-14T21:30:00 node=0 event=start user="JOE CALLER" line="fd:3,telnet"
//   time=2026-03-14T21:30:02 node=0 event=error msg="No carrier..."
//   time=2026-03-14T21:30:02 node=0 event=end exit=99 reason="No carrier..."
//
// Times are the machine's local time; texts are given in code page 437 and written as UTF-8.
#pragma once

#include <string_view>

#include "platform/host/wiring.h"

namespace host {

// Reads DELKOR_LOG, before anything else can fail. The end line is written when the program
// ends (see LogEnd).
void StartDiagnostics();

// Where the copies go: to standard error when there is no console and standard error is not
// the caller's line. AimDiagnostics looks at the lines before they are opened (an inherited
// descriptor is still there to be compared), ConsoleStarted tells whether a console is on.
void AimDiagnostics(const Wiring& wiring);
void ConsoleStarted(bool on);

// A text shown on the local screen only, as the program fails or ends (lines ended by CR LF,
// bells and blanks around them dropped): copied to standard error as said, and logged as an
// error; the first of them is the reason the end line gives.
void SysopNotice(std::string_view textCp437);

// A notice for standard error whatever the console (only while it is not the caller's line
// nor the console's terminal), not logged: what the sysop needs to know about how the call
// runs.
void SysopWarning(std::string_view text);

// The call is set up: the node, the caller's name, and the line (comPort 1-8, 0: local).
void LogCallStart(int node, std::string_view userCp437, int comPort);

// Writes the end line with the exit code now (the program ends before the machine powers on
// or off: a refused wiring, a line that cannot be opened); later it is written at power off.
void LogEnd(int exitCode);

}  // namespace host
