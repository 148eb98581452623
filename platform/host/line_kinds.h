// The lines that need more than a byte stream: stdin/stdout, a real tty, a new pty.
#pragma once

#include <poll.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/host/line.h"

namespace host {

// A descriptor of the line's own, non-blocking, on what fd refers to (fd stays as it is).
// The line then never changes the flags of a description it shares with the BBS, or with a
// shell after the program. Sockets are only duplicated (their reads and writes are
// non-blocking call by call), and so are plain files, which block no one.
int OwnDescriptor(int fd, int mode);

// One wait for a caller who is not there yet: returns when a descriptor is ready, after
// timeoutUs (< 0: no limit) or after a signal. The wait is a service point of the machine,
// so a signal that ends the program ends it here, also one that came just before the wait.
void WaitForCaller(std::span<pollfd> fds, int64_t timeoutUs);

// stdin and stdout as the line; a terminal there is put in raw mode until the line closes.
std::unique_ptr<Line> OpenStdioLine(Line::Protocol protocol, std::string& error);
// A serial device: termios speed and framing, the modem lines through TIOCMGET/TIOCMSET.
std::unique_ptr<Line> OpenTtyLine(const std::string& path, std::string& error);
// A new pseudo-terminal; its name goes to standard error after `name`, or a symlink at link.
std::unique_ptr<Line> OpenPtyLine(const std::string& name, const std::string& link,
                                  std::string& error);

}  // namespace host
