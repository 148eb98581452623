// The group's name in block letters, shown on the title screen in colour and copied into the
// report as plain text.
#pragma once

#include "platform/pstring.h"

constexpr int kArtLines = 8;
constexpr int kReportArtWidth = 76;

// Line 1-8 as sent to the caller, @X colour codes included: one column of margin more than
// the report's copy. The eighth line presents the door.
PString<255> ArtScreenLine(int number);
// Line 1-8 for the report: exactly 76 characters, no codes; the eighth holds only the door's
// name and version.
PString<255> ArtReportLine(int number);
