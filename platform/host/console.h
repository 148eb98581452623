// The sysop's console: the machine's text screen drawn on the controlling terminal, or on a
// terminal attached through a Unix socket, and that terminal's keys typed into the BIOS
// keyboard buffer.
//
// The controlling terminal is put into raw mode and drawn on its normal screen (no alternate
// screen), so the last picture stays standing when the program ends, with the cursor on the line
// below it. The terminal is restored at power off, at exit, and on a fatal signal
// (SIGSEGV, SIGABRT, SIGBUS), with async-signal-safe calls before the signal goes on.
#pragma once

#include <string>
#include <string_view>

#include "platform/host/wiring.h"

namespace host {

// Starts what the wiring asks of the local screen, on the current machine (its BIOS
// installed):
//  - DELKOR_CONSOLE: tty draws on /dev/tty; auto does so when there is a controlling
//    terminal and it is not the line (`lineIsTerminal`: a COM port is wired to stdio on a
//    terminal, or to the controlling terminal as a serial device). The caller's terminal is
//    never the console, also when tty is asked for (a warning then); socket:PATH serves the console at PATH for `delkor-console` (with
//    nobody attached it draws nothing, and the program never waits for a terminal
//    attached); none draws nothing. A terminal that cannot be opened or put into raw mode,
//    or a socket that cannot be made, leaves the console off with one warning line on
//    standard error.
//  - DELKOR_SCREEN_DUMP: the screen is written to that file at power off.
// Only the first call acts; later ones return what it returned: whether the console is on.
bool StartConsole(const Wiring& wiring, bool lineIsTerminal);

// Hands the terminal to a child program: the picture is finished, the console stops reading
// and drawing, and `device` is what the child opens: the controlling terminal with its own
// settings back, or, with the console on a socket, a pty whose other side is carried to and
// from the attached terminal; when that terminal detaches meanwhile the pty hangs up, so the
// child sees the end of its input. False when there is no terminal (nobody attached to the
// socket). ResumeConsole takes the terminal back and draws the whole screen again.
bool SuspendConsole(std::string& device);
void ResumeConsole();

// Who the console shows, for those who look at the socket without attaching
// (`delkor-console --list`): the node and the caller's name in code page 437.
void DescribeConsoleCall(int node, std::string_view callerCp437);

}  // namespace host
