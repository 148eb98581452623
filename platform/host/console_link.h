// How the sysop's console reaches a terminal: the controlling terminal, or a socket that a
// `delkor-console` may attach a terminal to and leave again. The console paints on whichever
// terminal the link has attached, and takes its keys.
#pragma once

#include <poll.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/host/console_terminal.h"

namespace host {

// The most key bytes taken from a terminal in one Service. The rest of a burst waits in the
// kernel, which holds its sender back, and the program and its caller are served meanwhile.
constexpr size_t kKeyBytesPerService = 4096;

class ConsoleLink {
 public:
  virtual ~ConsoleLink() = default;
  // The terminal attached now; null when there is none.
  virtual ConsoleTerminal* Attached() = 0;
  // Adds the descriptors to wait on (the attached terminal's for writing while it is sending).
  virtual void PreparePoll(std::vector<pollfd>& fds) = 0;
  // Serves them after a poll, at real time `nowUs`: the attached terminal's key bytes go to
  // its Feed, at most kKeyBytesPerService of them.
  virtual void Service(std::span<const pollfd> fds, int64_t nowUs) = 0;
  // The program ends: the last picture has been painted; sends what it can and lets go.
  virtual void Close() = 0;
  // A child program takes the terminal over, opening `device` for it (false: this link has
  // no terminal to give), and gives it back.
  virtual bool StandAside(std::string& /*device*/) { return false; }
  virtual void TakeBack() {}
};

// The console served on a Unix socket at `path`, created mode 0600. A socket left there by a
// door that is gone is replaced; one a door still serves is left alone. A connection that has
// not attached kAttachWaitUs after it came is closed, so connections that only hang about
// cannot keep the sysop out. On failure returns null with the reason in `why`.
constexpr int64_t kAttachWaitUs = 5'000'000;
std::unique_ptr<ConsoleLink> ServeConsoleSocket(const std::string& path, std::string& why);

}  // namespace host
