// The run-time library's text console: a window on the text screen with a cursor and a
// current attribute, character output with the PC console's rules, the keyboard through
// int 16h, the speaker and a millisecond delay.
//
// Coordinates are 1-based, as the run-time library gives them: Window takes screen
// coordinates, GotoXY/WhereX/WhereY are relative to the window. Text goes straight into video
// memory of the current machine and the hardware cursor (0040:0050) follows every write, so
// int 10h and this console always agree on where the cursor is.
//
// The state (window, attribute, last mode) belongs to the program, not to the machine; it is
// read from the BIOS by Init, which runs by itself on first use and whenever another machine
// has become current.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc::crt {

// Text modes for TextMode/LastMode.
constexpr uint16_t kBW80 = 2;
constexpr uint16_t kCO80 = 3;
constexpr uint16_t kMono = 7;
constexpr uint16_t kFont8x8 = 0x100;  // added to a mode: the 8x8 font (43/50 rows)

// Reads mode, rows and cursor from the BIOS: the window becomes the whole screen and the
// attribute the one under the cursor.
void Init();

// Sets a text mode through int 10h (clearing the screen), loads the 8x8 font when asked;
// the window becomes the whole screen and the attribute the one found by Init.
void TextMode(uint16_t mode);
// The current text mode, kFont8x8 included when the screen has more than 25 rows.
uint16_t LastMode();
int ScreenRows();
int ScreenColumns();

// Sets the window in screen coordinates and puts the cursor at its top left. Coordinates
// off the screen or in the wrong order leave everything as it was.
void Window(int x1, int y1, int x2, int y2);
// The window's top-left and bottom-right corners, 0-based: column in the low byte, row in
// the high byte.
uint16_t WindMin();
uint16_t WindMax();

// Moves the cursor within the window; a target outside the window leaves it where it is.
void GotoXY(int x, int y);
int WhereX();
int WhereY();

// The current text attribute: bits 0-3 foreground, 4-6 background, 7 blink.
uint8_t TextAttr();
void SetTextAttr(uint8_t attr);
// Foreground c: low four bits, c >= 16 also sets blink; the background stays.
void TextColor(uint8_t c);
// Background b AND 7; foreground and blink stay.
void TextBackground(uint8_t b);

// Clears the window in the current attribute, cursor to its top left.
void ClrScr();
// Clears from the cursor to the window's right edge; the cursor stays.
void ClrEol();

// Writes one character at the cursor: CR to column 1, LF to the next line (scrolling the
// window at its bottom), BS one column left (never past column 1), BEL sounds the speaker;
// every other code is drawn as its glyph in the current attribute, and the cursor advances,
// wrapping at the window's right edge and scrolling the window at its bottom.
void WriteChar(uint8_t c);
void WriteText(std::string_view text);

// Whether a key is waiting (int 16h).
bool KeyPressed();
// Reads a key, waiting for one. An extended key gives 0 first and its scan code on the next
// call. F11, F12 and the other keys of the enhanced keyboard are delivered too.
uint8_t ReadKey();

// The speaker: a tone at hz until NoSound.
void Sound(unsigned hz);
void NoSound();
// Waits until the machine's clock has advanced ms milliseconds (sleeping in the idle point;
// on a fast virtual clock it returns at once in real time).
void Delay(unsigned ms);

}  // namespace pc::crt
