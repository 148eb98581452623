// Reaching a door's console socket: the connection and the door's greeting.
#pragma once

#include <string>

#include "platform/host/console_protocol.h"

// Connects to the socket at `path` and reads the door's greeting. On failure returns -1 with
// the reason in `why`; `stale` tells a socket nobody serves (left by a door that has ended).
int ConnectConsole(const std::string& path, host::ConsoleGreeting& greeting, std::string& why,
                   bool& stale);

// Reads one line from `fd`, waiting at most `timeoutMs` for all of it; what came after the
// line feed goes to `rest`. False on a timeout, a close or a line far too long.
bool ReadLine(int fd, int timeoutMs, std::string& line, std::string& rest);

// Sends all of `bytes`; false once the door is gone.
bool SendAll(int fd, const std::string& bytes);
