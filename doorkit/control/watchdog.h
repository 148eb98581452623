// The kit's one key wait, which every key a door reads comes through.
#pragma once

#include <cstdint>

// The next key from either side: a local key first, then a character from the caller's port.
// Sets doorState.lastKeyRemote to tell which side it came from.
uint8_t WaitKey();
// Takes one received character from the caller's port; after a receive error the rest of
// the receive buffer is dropped, the character is delivered either way.
void ReadRemoteChar(uint8_t& key);
