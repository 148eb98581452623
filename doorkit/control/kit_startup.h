// The start-up of the kit's modules, in their fixed order, before a door's main flow runs.
#pragma once

// The serial layer first (the null driver, the port slots and the termination handler that
// closes forgotten ports, then the UART driver over it), then the tick timer, then the DOS
// shell. A door calls it once, as the first step of its main flow.
void DelkorStartUp();
