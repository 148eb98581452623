// stdin and stdout as the line: a socket, pipes or a terminal that the BBS started us on.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/host/line_kinds.h"
#include "platform/pc/clock.h"

namespace host {

namespace {

class StdioLine : public Line {
 public:
  StdioLine(int readFd, int writeFd, Protocol protocol)
      : Line(readFd, writeFd, true, protocol), onTerminal_(isatty(writeFd)) {
    // A terminal on stdin carries bytes, not lines: no echo, no editing, no signals.
    if (isatty(readFd_) && tcgetattr(readFd_, &saved_) == 0) {
      termios raw = saved_;
      cfmakeraw(&raw);
      rawSet_ = tcsetattr(readFd_, TCSANOW, &raw) == 0;
    }
  }

  ~StdioLine() override {
    HandOver();
    if (rawSet_ && readFd_ >= 0) tcsetattr(readFd_, TCSANOW, &saved_);
  }

 protected:
  // On a terminal the host made (a pty), what the host has not read yet cannot be seen from
  // this side, and a host may stop reading the moment the door's process ends: it is given a
  // moment after the last output to take it.
  size_t Untaken() override {
    if (!onTerminal_) return Line::Untaken();
    return lastWriteUs() != 0 && pc::RealUs() - lastWriteUs() < kTerminalTakesUs ? 1 : 0;
  }

  void HangUp() override {
    if (rawSet_ && readFd_ >= 0) tcsetattr(readFd_, TCSANOW, &saved_);
    rawSet_ = false;
    Line::HangUp();
    // The peer sees the end only when stdin and stdout themselves let go.
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) return;
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    close(null);
  }

 private:
  static constexpr int64_t kTerminalTakesUs = 500'000;

  termios saved_{};
  bool rawSet_ = false;
  const bool onTerminal_;
};

}  // namespace

std::unique_ptr<Line> OpenStdioLine(Line::Protocol protocol, std::string& error) {
  int readFd = OwnDescriptor(STDIN_FILENO, O_RDONLY);
  if (readFd < 0) {
    error = std::string("standard input: ") + std::strerror(errno);
    return nullptr;
  }
  int writeFd = OwnDescriptor(STDOUT_FILENO, O_WRONLY);
  if (writeFd < 0) {
    error = std::string("standard output: ") + std::strerror(errno);
    close(readFd);
    return nullptr;
  }
  return std::make_unique<StdioLine>(readFd, writeFd, protocol);
}

}  // namespace host
