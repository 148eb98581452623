// Where the door's memory goes while a child runs: the swap directory and file name, the
// preparation of expanded memory, extended memory or a swap file, and their release.
#pragma once

#include <cstdint>
#include <string>

#include "doorkit/shell/swap_layout.h"
#include "platform/pstring.h"

// The swap control block while the door prepares; the resident area receives a copy.
extern SwapControl swapControl;

// `ChooseSwapDirectory`: TMP, TEMP, ".\" and "\", the first that is a directory and not
// read-only, as a full path ending in "\".
bool ChooseSwapDirectory(PString<81>& directory);

// The swap file name of DOS before version 3: "DELKOR.SWP" in the directory, its last
// characters counted up while a file of that name exists.
PString<81> Dos2SwapName(std::string_view directory);

// `PrepareSwap`: counts the door's memory and reserves room for it by the methods allowed.
// Returns the swap kind (1, 2 or 4), -1 (no space) or -2 (the resident area overlaps the
// swap code); the kind is also kept in `swapControl`.
int PrepareSwap(uint16_t method, const PString<81>& swapFileName);

// Gives the swap space of a control block back: the EMS pages, the XMS block, or the swap file
// (closed when open, then deleted).
void ReleaseSwapSpace(SwapControl& control);
