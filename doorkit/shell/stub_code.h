// The swap stub's code as the door carries it in its main block: the resident code and the
// swap-in routines, copied into the resident area for each call, and the save area among the
// door's data after it. The machine runs the kit's handlers rather than x86 code, so each
// entry point of the code holds a far jump to its handler's entry (a bare interrupt return or
// return where that is all the routine does), and the handler is placed at the entry's
// address in the resident area; the bytes around the entry points are breakpoints.
#pragma once

#include <cstdint>

// Lays the stub's code into the door's memory, kStubParagraph above the current PSP (the
// module's start-up).
void LayStubCode();

// The paragraph where the stub's code begins; the resident area must end below it.
uint16_t SwapCodeParagraph();

// The segment of the save area, which keeps the 1316 bytes of the resident area while the
// resident area serves a call.
uint16_t SaveAreaSegment();

// Copies the resident code and the swap-in routine of `swapKind` (a routine that only returns
// for the kinds that read nothing back) into the resident area at `psp`, with their entries.
void BuildResidentCode(uint16_t psp, uint8_t swapKind);
