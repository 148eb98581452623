// The sysop's status bar: two rows at the top of the local screen with a page of facts or
// help, drawn on the local screen only. Its values are those of the moment a page is drawn;
// only the marks and figures the sysop changes are redrawn by themselves, and only while their
// page is shown.
#pragma once

#include <cstdint>

#include "doorkit/control/status_pages.h"

// Draws page 1-9 and remembers it in doorState.statusPage; 10 removes the bar; other values
// do nothing.
void ShowStatusPage(uint8_t page);

// Redraw one mark or figure when its page is the one shown: the Vip mark (page 1), the Kill
// User mark, the security level and the time left (page 2).
void UpdateVipMark();
void UpdateKillUserMark();
void UpdateLevelFigure();
void UpdateTimeFigure();
