// Macros in door output: "@" + keyword + "@", replaced by values about the caller, the BBS
// and the moment. The output path calls ExpandMacros after the pipe colour codes and before
// the @X colour codes.
#pragma once

#include "platform/pstring.h"

// Replaces the macros of `text` in place, cutting the result at 255 characters. The first
// "@" that does not begin a known macro ends the expansion; it and the rest stay as they are.
// A value is never searched for macros again.
void ExpandMacros(PString<255>& text);
