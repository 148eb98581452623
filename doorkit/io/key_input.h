// Key input from both keyboards in one alphabet of single bytes: ordinary characters keep
// their code, extended PC keys are mapped above 80h, and a caller's ANSI cursor sequences
// become the same codes as the local cursor keys.
#pragma once

#include <cstdint>

// The key codes the line editor acts on.
constexpr uint8_t kKeyHome = 0xC7, kKeyUp = 0xC8, kKeyLeft = 0xCB, kKeyRight = 0xCD, kKeyEnd = 0xCF,
                  kKeyDown = 0xD0, kKeyDel = 0xD3;
constexpr uint8_t kKeyF1 = 0xBB, kKeyF10 = 0xC4;

// The one-byte code of an extended key (the BIOS gave 0 and this scan code).
uint8_t MapExtendedKey(uint8_t scanCode);

// Waits for one local key and maps it.
uint8_t LocalReadKey();
// A key is waiting locally or, when not in local mode, at the port.
bool KeyWaiting();
// The next key from either side, with a caller's ESC "[" cursor sequences decoded; drops the
// local type-ahead after it.
uint8_t DoorGetKey();

// Drops every key typed ahead on the local keyboard (BIOS buffer head := tail).
void DropLocalTypeAhead();
