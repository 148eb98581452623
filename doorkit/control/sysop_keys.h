// The sysop's hot keys on the local keyboard, offered every local key by the key wait.
#pragma once

#include <cstdint>

// Acts on a sysop key; true when the key was consumed and must not reach the door.
bool HandleSysopKey(uint8_t& key);
