// Screen control sent to both sides through DoorPrint: colours (only when ansi is on), and
// clearing, cursor placement and cursor save/restore (always, whatever ansi says).
#pragma once

#include <cstdint>

// Colour values follow the PC text attribute: foreground 0-15 (+128 blinking), background 0-7.
void DoorSetForeground(uint8_t colour);
void DoorSetBackground(uint8_t colour);
// Both colours through the pipe-code table, whatever pipeCodes says: foreground 0-15,
// background 0-7.
void DoorSetColours(uint8_t foreground, uint8_t background);

void DoorClearScreen();
// Column and row from 1; the sequence names the row first.
void DoorGotoXY(uint8_t column, uint8_t row);
void DoorSaveCursor();
void DoorRestoreCursor();
