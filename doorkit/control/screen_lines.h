// The sysop's switch between a 25-row local screen and a tall one of 43 or 50 rows.
#pragma once

// On an EGA or a VGA, alternates between 25 rows and the 8x8 font's 43 or 50; on any other
// adapter gives 25 rows. The switch clears the screen and keeps the text attribute; the
// status bar, when shown, is drawn again above a window that reaches the new last row.
void ToggleScreenLines();
