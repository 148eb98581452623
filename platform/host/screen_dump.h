// The local screen as text: what DELKOR_SCREEN_DUMP writes at power off.
#pragma once

#include <string>

namespace host {

// The screen of the current machine as UTF-8, one line per row, trailing blanks removed.
std::string ScreenText();

// Writes ScreenText to a file; false (with the reason in `error`) when it cannot.
bool WriteScreenDump(const std::string& path, std::string& error);

// Writes the dump at power off, reporting a failure in one line on standard error.
void DumpScreenAtPowerOff(const std::string& path);

}  // namespace host
