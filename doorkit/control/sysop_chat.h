// The sysop talking to the caller: a chat in one stream that both sides type into, and a
// burst of line noise.
#pragma once

// Shows CHATSTART, then echoes every key from either side to both, each in the chat colour
// of the side that typed it, until one side presses Esc; then CHATEND. Sysop keys stay live
// inside, a second chat included.
void SysopChat();
// Sends 8 to 22 random characters from 33 to 254.
void SendGarbage();
