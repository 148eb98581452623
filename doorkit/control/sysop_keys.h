// The sysop's hot keys on the local keyboard, offered every local key by the key wait.
#pragma once

#include <cstdint>

// Acts on a sysop key; true when the key was consumed and must not reach the door. The
// cursor-block keys count only with a Shift key held as the key is handled; without, they
// go to the door.
bool HandleSysopKey(uint8_t& key);

// The local speaker at 200 Hz for 5 ms: the sound of a sysop's adjustment.
void Click();
