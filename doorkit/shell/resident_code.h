// The code of the resident area, reached through the entries placed there: the resident code
// at PSP:0406, the block re-creation routine at PSP:031A, the swap-in routine of the swap kind
// at PSP:04D0, an interrupt return at PSP:0405. Each takes ES as the door's PSP.
#pragma once

#include "platform/pc/machine.h"

// The resident code, with DS:SI the environment to copy, CX its length in words and BX the
// resident size in paragraphs (0: nothing is given up). It returns to the door through the far
// address on the resident stack, whose pointer the door left at 0090h.
void ResidentCode(pc::Regs& regs);

// `Block re-creation`: the block of the descriptor at 02F3h at its old address with its old
// size, the walk starting at the control block in BX (moved on to it). Carry set: it cannot be.
void RecreateBlockRoutine(pc::Regs& regs);

// The swap-in routines: the image read back, the swap space released, and back to the door;
// any failure ends the program with 255.
void SwapInEms(pc::Regs& regs);
void SwapInXms(pc::Regs& regs);
void SwapInFile(pc::Regs& regs);
// The routine of plain and chain modes, which only returns to the door.
void ReturnToDoor(pc::Regs& regs);

// The divide-error vector while the child runs.
void DivideReturn(pc::Regs& regs);
