// Attaching this terminal to a door's console until the sysop detaches or the door ends.
#pragma once

#include <string>

// Ctrl-], as telnet has it: leaves the door's console, the call goes on.
constexpr char kDetachKey = 0x1D;

// Returns the program's exit status; complaints go to standard error.
int Attach(const std::string& path);
