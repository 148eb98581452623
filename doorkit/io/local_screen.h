// What the kit draws on the local screen only: the sysop's two status lines at the top, the
// hardware cursor's shape, positions that bypass the local window, and the shift keys.
#pragma once

#include <cstdint>
#include <string_view>

// Store and bring back the local cursor (column and row within the window) and attribute.
// One slot: a second save overwrites the first.
void SaveLocalCursor();
void RestoreLocalCursor();

// Places the hardware cursor at an absolute screen position, ignoring the window.
void BiosGotoXY(uint8_t column, uint8_t row);

// "B" block, "U" underline, "H" half, "N" none (either case); other letters do nothing.
// Every shape but "N" is remembered for RestoreCursorShape.
void SetCursorShape(char letter);
void HideCursor();
void RestoreCursorShape();

// A shift key (left or right) is held down.
bool ShiftDown();

// Writes text at column 1-80 of status row 1 or 2 in the given colours (mapped for a
// monochrome display); the local cursor and attribute are left as they were.
void StatusWrite(uint8_t foreground, uint8_t background, uint8_t column, uint8_t row,
                 std::string_view text);
// Writes one status line at the cursor, each caret switching between the status text and
// highlight colours, and clears the rest of the line.
void StatusLine(std::string_view text);
// Draws both status lines in rows 1-2; the first time, the local window shrinks to row 3 on.
void ShowStatusLines(std::string_view line1, std::string_view line2);
// Blanks the status rows and gives the local window the whole screen again.
void HideStatusLines();
