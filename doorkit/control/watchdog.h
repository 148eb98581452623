// The kit's one key wait, which every key a door reads comes through, and the call watchdog
// that runs inside it: carrier, sysop keys, inactivity and the caller's time limit.
#pragma once

#include <cstdint>

// The two-minute warning has been given; set once, never reset.
extern bool timeWarned;

// The next key from either side: a local key first (offered to the sysop keys unless they are
// off), then a character from the caller's port. Sets doorState.lastKeyRemote to tell which
// side it came from. Ends the program when the carrier is lost (exit code 99), the caller
// has been idle for inactivityTimeout seconds, or the time limit runs out (both exit code 0);
// warns of the last two beforehand.
uint8_t WaitKey();
// Takes one received character from the caller's port; after a receive error the rest of
// the receive buffer is dropped, the character is delivered either way.
void ReadRemoteChar(uint8_t& key);
// Hangs the call up (a remote call: DTR dropped for a moment) and ends the program with exit
// code 0; the exit procedure writes the drop files back.
[[noreturn]] void HangUpAndExit();
