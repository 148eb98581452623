// The texts of the status bar's pages: two rows each, built from the caller's record and the
// kit's state at the moment they are asked for. A caret in a row switches the writing colour
// when the row is drawn; it takes no column.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pstring.h"

struct StatusRows {
  std::string row1, row2;
};

// Row 2 of page 9: the kit's credit.
PString<255> KitCreditLine();

// The rows of page 1-9 with the values current now.
StatusRows StatusPageRows(uint8_t page);
