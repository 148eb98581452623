// `RunProgram`: runs another program with the door swapped out of conventional memory (or in
// plain or chain mode), and the vectors of the run-time library around it.
#pragma once

#include <cstdint>

#include "doorkit/shell/swap_layout.h"
#include "platform/pstring.h"

// Returns the child's termination word (how it ended in the high byte, its exit code in the
// low byte) or one of the result codes of swap_layout.h. `method` 0 is chain mode (the program
// ends with the child's exit code); plain mode when `neededParagraphs` is below the largest
// free block; otherwise swapped, by the methods of `method`.
uint16_t RunProgram(PString<255> program, PString<255> parameters, uint16_t method,
                    uint16_t neededParagraphs, bool passEnvironment);

// Records the vectors the run-time library keeps from the program's start (the module's
// start-up); `RunProgram` puts them in place while the child runs.
void SaveStartVectors();
