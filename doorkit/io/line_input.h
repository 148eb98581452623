// The kit's one-field line editor: draws the field with filler characters at the cursor and
// edits it in place (overwrite only) with the cursor keys, Backspace and Del, on both sides.
// The field is drawn verbatim (DoorPrintVerbatim): pipe codes and macros typed are text.
#pragma once

#include <cstdint>

#include "platform/pstring.h"

// Edits answer in a field of at most maxLength characters starting at the cursor. CR keeps
// the edited text; ESC gives back the answer as it was on entry (cut to maxLength) and sets
// doorState.inputEscaped. Ends with DoorNewLine.
void DoorInputLine(PString<255>& answer, uint8_t maxLength, bool clearFirst, bool upperCase,
                   char filler);
