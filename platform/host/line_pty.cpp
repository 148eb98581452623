// A new pseudo-terminal as the line: whoever opens its other side first is the caller. The line
// waits for the caller when it is made; once the caller closes the other side, the call is over.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/line_kinds.h"
#include "platform/pc/clock.h"
#include "platform/pc/machine.h"

namespace host {

namespace {

// While nobody has the other side open, the master reports a hang-up on every poll: an open
// cannot be waited on, so the master is looked at this often until the caller is there.
constexpr int64_t kOpenPollUs = 50'000;

bool OtherSideOpen(int master) {
  pollfd p{master, POLLIN, 0};
  return poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP);
}

class PtyLine : public Line {
 public:
  // Pre: the caller has the other side open.
  PtyLine(int master, std::string link)
      : Line(master, master, true, Protocol::kRaw), link_(std::move(link)) {}

  ~PtyLine() override {
    HandOver();
    if (other_ >= 0) close(other_);
    if (!link_.empty()) unlink(link_.c_str());
  }

  // Once the caller has closed the other side, their terminal has hung up.
  bool TerminalHungUp() const override { return inputEnded_; }

 protected:
  // The caller closed the other side: what they sent is still received, and nothing more
  // goes out, so whoever opens the pty later is not given the rest of the call. The service
  // hooks look at the hang-up at once, as they do at a signal.
  void InputEnded() override {
    Line::InputEnded();
    OutputFailed();
    pc::ArmServiceHooks();
  }

  // Closing the master throws away what the caller has not read yet, and the master's own
  // queue tells nothing of it: the other side's is looked at. What was written reaches it a
  // little later, so it counts as taken once it has stayed empty for a few looks.
  size_t Untaken() override {
    if (other_ < 0) other_ = open(ptsname(readFd_), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    int unread = 0;
    if (other_ < 0 || ioctl(other_, FIONREAD, &unread) != 0) return 0;
    if (unread > 0) {
      emptyLooks_ = 0;
      return size_t(unread);
    }
    return ++emptyLooks_ >= kEmptyLooks ? 0 : 1;
  }

 private:
  static constexpr int kEmptyLooks = 4;

  int other_ = -1;  // the caller's side, opened to look at what they have not read
  int emptyLooks_ = 0;
  std::string link_;
};

// The line once the caller has opened the other side; the pty is where they find it by now.
std::unique_ptr<Line> WaitingPtyLine(int master, const std::string& link) {
  while (!OtherSideOpen(master)) WaitForCaller({}, kOpenPollUs);
  return std::make_unique<PtyLine>(master, link);
}

}  // namespace

std::unique_ptr<Line> OpenPtyLine(const std::string& name, const std::string& link,
                                  std::string& error) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    error = std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
    if (master >= 0) close(master);
    return nullptr;
  }
  std::string slave = ptsname(master);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  // The line carries bytes as they are. Opening and closing the other side once also puts
  // the master in its "nobody there" state, so the first caller's open can be seen.
  int other = open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (other >= 0) {
    termios t;
    if (tcgetattr(other, &t) == 0) {
      cfmakeraw(&t);
      tcsetattr(other, TCSANOW, &t);
    }
    close(other);
  }
  if (link.empty()) {
    std::fprintf(stderr, "%s: the line is %s\n", name.c_str(), slave.c_str());
    return WaitingPtyLine(master, "");
  }
  struct stat st;
  if (lstat(link.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      error = link + " exists and is not a symbolic link";
      close(master);
      return nullptr;
    }
    unlink(link.c_str());
  }
  if (symlink(slave.c_str(), link.c_str()) != 0) {
    error = "cannot link " + link + " to " + slave + ": " + std::strerror(errno);
    close(master);
    return nullptr;
  }
  return WaitingPtyLine(master, link);
}

}  // namespace host
