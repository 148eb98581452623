// A new pseudo-terminal as the line: whoever opens its other side is the caller.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/line_kinds.h"
#include "platform/pc/clock.h"

namespace host {

namespace {

using namespace pc::uart;

// While nobody has the other side open, the master reports a hang-up on every poll; it is
// then looked at this often instead of being waited on.
constexpr int64_t kOpenPollUs = 50'000;

class PtyLine : public Line {
 public:
  PtyLine(int master, std::string link)
      : Line(master, master, true, Protocol::kRaw), link_(std::move(link)) {}

  ~PtyLine() override {
    Drain(500);
    WaitUntilRead(500);
    if (!link_.empty()) unlink(link_.c_str());
  }

  bool Carrier() const override { return state_ == State::kUp && (otherOpen_ || RxWaiting()); }
  uint8_t ModemInputs() override { return Carrier() ? uint8_t(kMsrCts | kMsrDsr | kMsrDcd) : 0; }

  size_t TxRoom() override { return otherOpen_ ? Line::TxRoom() : kTxLimit; }
  void Send(uint8_t byte) override {
    if (otherOpen_) Line::Send(byte);  // nobody there: the character goes nowhere
  }

  void PreparePoll(std::vector<pollfd>& fds, int64_t& timeoutUs) override {
    if (state_ != State::kUp) return;
    if (otherOpen_) {
      Line::PreparePoll(fds, timeoutUs);
    } else {
      timeoutUs = std::min(timeoutUs, std::max<int64_t>(nextLookUs_ - pc::RealUs(), 0));
    }
  }

  void Service(std::span<const pollfd> fds) override {
    if (state_ != State::kUp) return;
    if (otherOpen_) {
      Line::Service(fds);
      return;
    }
    if (pc::RealUs() < nextLookUs_) return;
    nextLookUs_ = pc::RealUs() + kOpenPollUs;
    pollfd p{readFd_, POLLIN, 0};
    if (poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP)) {
      otherOpen_ = true;
      NotifyListener();
    }
  }

 protected:
  // The other side closed; it may open again, and then the carrier comes back.
  void InputEnded() override { OtherClosed(); }
  void OutputFailed() override { OtherClosed(); }

 private:
  void OtherClosed() {
    otherOpen_ = false;
    DropOutput();  // meant for the caller who has gone, not for the next one
    nextLookUs_ = pc::RealUs() + kOpenPollUs;
  }

  // Closing the master throws away what the caller has not read yet (the last screen of a
  // door, say): while the other side is open, give the caller a moment to take it. What was
  // written reaches the other side's queue a little later, so it is looked at until it has
  // stayed empty for a few looks.
  void WaitUntilRead(int timeoutMs) {
    if (!otherOpen_) return;
    const int other = open(ptsname(readFd_), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (other < 0) return;
    constexpr int kEmptyLooks = 4;
    const int64_t endUs = pc::RealUs() + int64_t(timeoutMs) * 1000;
    int unread = 0;
    for (int empty = 0; empty < kEmptyLooks && pc::RealUs() < endUs;) {
      usleep(2000);
      if (ioctl(other, FIONREAD, &unread) != 0) break;
      empty = unread > 0 ? 0 : empty + 1;
    }
    close(other);
  }

  std::string link_;
  bool otherOpen_ = false;
  int64_t nextLookUs_ = 0;
};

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
    return std::make_unique<PtyLine>(master, "");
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
  return std::make_unique<PtyLine>(master, link);
}

}  // namespace host
