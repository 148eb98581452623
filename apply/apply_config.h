// MORVANE.CFG: the door's own settings, up to 11 text lines of which two carry meaning.
#pragma once

#include "platform/pstring.h"

struct ApplyConfig {
  static constexpr int kLines = 11;
  PString<255> lines[kLines];  // line N of the file in lines[N - 1]; missing lines are empty

  const PString<255>& line(int number) const { return lines[number - 1]; }
};

constexpr int kApplicationFileLine = 6;  // where the report goes (path allowed)
constexpr int kGroupNameLine = 9;        // the group's name as the caller sees it

// Reads ".\MORVANE.CFG", letting other nodes read it meanwhile. Lines past the eleventh are
// not read. When the file cannot be opened the door ends at once with exit code 104 and
// "\MORVANE.CFG not found" on the local screen.
ApplyConfig ReadApplyConfig();
