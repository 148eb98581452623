// Writing the swap image: the door's main block above the resident area, then each further
// block with its descriptor in front, to the swap space `PrepareSwap` chose.
#pragma once

#include <cstdint>

#include "doorkit/shell/swap_layout.h"

// The descriptor of the door's main block: the data after the resident area.
BlockDescriptor MainDescriptor(const SwapControl& control);

// Writes the image (the resident area is saved and may serve as scratch room). Returns 0, or
// 0x0501 / 0x0502 with the swap space released.
uint16_t SwapOut(uint16_t psp);
