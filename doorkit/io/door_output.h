// The output path: every text goes to the local screen (through the local ANSI emulator) and,
// unless in local mode, to the caller through the installed port driver, after the colour
// codes and macros in it have been translated (except by DoorPrintVerbatim). Texts are cut
// at 255 characters.
#pragma once

#include <string_view>

// Sends a text to both sides, no line end added. Ends the door with exit code 99 when the
// carrier is checked and gone.
void DoorPrint(std::string_view text);
// DoorPrint with CR LF appended after translation (cut at 255 like every text).
void DoorPrintLn(std::string_view text);
// DoorPrint without the translations: pipe codes, macros and @X codes go out as they stand.
// For what a caller typed (an answer shown back, a chat), which must never recolour, clear
// or fill in the screens.
void DoorPrintVerbatim(std::string_view text);
// DoorPrint of CR LF.
void DoorNewLine();

// Ends the door for a caller who is gone: "No carrier..." on the local screen only, as plain
// text, then exit code 99 through the exit procedures.
[[noreturn]] void EndForLostCarrier();
// EndForLostCarrier when the carrier is watched and gone. Before start-up has opened a port
// there is no line to lose, so nothing is tested then.
void CheckCarrier();

// The local half: draws the text through the local ANSI emulator, bells dropped in quiet mode.
void LocalWrite(std::string_view text);
// The remote half: waits, giving the time slice away, until the driver has room, then queues c.
// The wait is watched as a key wait is (WaitForTxRoom); while the kit ends the call, c is
// dropped once the time for the closing words is up.
void SendChar(char c);

// Gives the processor back to a multitasker while waiting (the virtual PC's idle point).
void YieldTimeSlice();

// Drops the local type-ahead and, when not in local mode, the port's receive buffer.
void DiscardInput();
// When not in local mode, drops what is queued for the caller.
void DiscardOutput();
// DiscardOutput, then DiscardInput.
void DiscardPending();
