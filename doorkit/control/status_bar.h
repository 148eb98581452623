// The sysop's status bar: two rows at the top of the local screen with a page of facts or
// help, drawn on the local screen only.
#pragma once

#include <cstdint>

#include "platform/pstring.h"

// Row 2 of page 9: the kit's credit.
PString<255> KitCreditLine();

// Draws page 1-9 (page 9: the door's title and the kit's credit) and remembers it in
// doorState.statusPage; 10 removes the bar; other values do nothing.
void ShowStatusPage(uint8_t page);
