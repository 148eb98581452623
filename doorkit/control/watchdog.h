// The kit's one key wait, which every key a door reads comes through, and the call watchdog
// that runs inside it: carrier, sysop keys, inactivity and the caller's time limit.
#pragma once

#include <cstdint>

// The two-minute warning has been given; set once, never reset.
extern bool timeWarned;
// The kit is ending the call itself (time limit, inactivity, hang-up). From then on the
// closing words and what was queued before them have about two seconds in all to reach the
// caller, so a caller who does not read cannot hold the end up for longer.
extern bool callEnding;

// The next key from either side: a local key first (offered to the sysop keys unless they are
// off), then a character from the caller's port. Sets doorState.lastKeyRemote to tell which
// side it came from. Ends the program when the carrier is lost (exit code 99), the caller
// has been idle for inactivityTimeout seconds, or the time limit runs out (both exit code 0);
// warns of the last two beforehand.
uint8_t WaitKey();
// SendChar's wait for room to send one more character, called when the driver has none. It
// keeps the key wait's rules: a lost carrier and the end of the caller's time end the call as
// there, and a caller who takes nothing for inactivityTimeout seconds is taken for gone (the
// end for a lost carrier, exit code 99). True once there is room; false when the call is
// ending and its time for the closing words has run out: the character is then dropped.
bool WaitForTxRoom();
// Takes one received character from the caller's port; after a receive error the rest of
// the receive buffer is dropped, the character is delivered either way.
void ReadRemoteChar(uint8_t& key);
// Hangs the call up and ends the program with exit code 0; the exit procedure writes the drop
// files back. On a remote call what is queued for the caller goes out first, until the
// ending's two seconds are up, then DTR is dropped for a moment.
[[noreturn]] void HangUpAndExit();
