// The first things the caller sees: the status bar's title for the sysop, and the title
// screen with the group's name in block letters (rows 1-11 of the caller's screen).
#pragma once

#include <string_view>

// The door's title text: name and version, the host it is made for and the author, 55
// characters with four trailing spaces.
constexpr std::string_view kTitleText = "MORVANE v1.o3 fOR pCEXPRESS bBS bY zOT oF KELDORAN!    ";

// Puts the title, centred, into doorTitle and shows it on status-bar page 9.
void ShowDoorTitle();
// Rows 1-11: an empty row, the art on rows 2-9, "the apply for" the group on row 10, then an
// empty row; the cursor ends at the start of row 12.
void ShowTitleScreen(std::string_view groupName);
