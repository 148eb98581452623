// The sysop ending the call: the caller sent back to the BBS, or locked out.
#pragma once

// Clears the caller's screen, tells him he is being thrown out, counts down from 5 and ends
// the program with exit code 1; the line stays up, so the BBS takes the caller back.
[[noreturn]] void ReturnCallerToBbs();
// Sets the caller's security level to 0, shows LOCKOUT and hangs up (exit code 0); the level
// reaches the host through the write-back of the drop files.
[[noreturn]] void LockCallerOut();
