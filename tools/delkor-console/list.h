// The door consoles in a directory, one line each: socket, node, caller, whether a sysop is
// attached; a socket left by a door that has ended is shown as such.
#pragma once

#include <string>

// Returns the program's exit status; complaints go to standard error.
int List(const std::string& directory);
