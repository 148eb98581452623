// --setup: a door directory made from what the package ships, ready for the host's command
// line `delkor-launch DROPFILE` run in it.
#pragma once

#include <string>

// What --setup makes a door directory of: the example door directory the package ships and
// the door installed beside the launcher, both found from the launcher's own executable
// (<prefix>/bin/delkor-launch: <prefix>/share/morvane/examples/bbs and <prefix>/bin/morvane;
// the build tree mirrors that layout). False with `error` when either is missing.
bool ShippedDoor(std::string& example, std::string& door, std::string& error);

// Makes the door directory `dir` (and the directories above it): the regular files of
// `example` but the kit's node files, copied; delkor-launch.conf naming `door` and the
// archive reports/applications.txt; the directories reports/ (the archive's) and nodes/.
// Refuses, writing nothing, a `dir` that holds a file of a name it would write (MORVANE.CFG
// among them), compared without regard to case. `made` says what it made, for the sysop.
bool SetUpDoorDirectory(const std::string& dir, const std::string& example, const std::string& door,
                        std::string& made, std::string& error);
