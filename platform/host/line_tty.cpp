// A real serial device as the line: the UART's settings and modem lines become the device's.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/line_kinds.h"
#include "platform/pc/clock.h"

namespace host {

namespace {

using namespace pc::uart;

constexpr int64_t kModemPollUs = 20'000;  // how often CTS, DSR, RI and DCD are read

struct Speed {
  speed_t code;
  int baud;
};
constexpr Speed kSpeeds[] = {
    {B50, 50},       {B75, 75},         {B110, 110},   {B134, 134},     {B150, 150},
    {B200, 200},     {B300, 300},       {B600, 600},   {B1200, 1200},   {B1800, 1800},
    {B2400, 2400},   {B4800, 4800},     {B9600, 9600}, {B19200, 19200}, {B38400, 38400},
    {B57600, 57600}, {B115200, 115200},
};

// The standard speed nearest to what the divisor gives.
speed_t SpeedOf(uint16_t divisor) {
  double baud = 115200.0 / (divisor ? divisor : 0x10000);
  const Speed* best = &kSpeeds[0];
  for (const Speed& s : kSpeeds) {
    if (std::abs(s.baud / baud - 1) < std::abs(best->baud / baud - 1)) best = &s;
  }
  return best->code;
}

class TtyLine : public Line {
 public:
  TtyLine(int fd, const termios& saved) : Line(fd, fd, true, Protocol::kRaw), saved_(saved) {
    termios t = saved;
    cfmakeraw(&t);
    // Local line: the device's own carrier handling stays out of the way; the kit watches
    // DCD itself. No hang-up on close either: DTR is the program's to drop.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CRTSCTS | HUPCL);
    t.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR);
    t.c_iflag |= PARMRK;  // breaks and bad characters arrive marked with FF 00
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
    ReadModemLines();
  }

  ~TtyLine() override {
    HandOver();
    termios back = saved_;
    back.c_cflag &= ~HUPCL;  // closing must not drop DTR under the host's caller
    tcsetattr(readFd_, TCSANOW, &back);
  }

  bool HostSettings(uint16_t& divisor, uint8_t& lcr) const override {
    int baud = 0;
    speed_t code = cfgetospeed(&saved_);
    for (const Speed& s : kSpeeds) {
      if (s.code == code) baud = s.baud;
    }
    if (baud == 0) return false;
    divisor = uint16_t(115200 / baud);
    tcflag_t c = saved_.c_cflag;
    lcr = uint8_t((c & CSIZE) == CS5 ? 0 : (c & CSIZE) == CS6 ? 1 : (c & CSIZE) == CS7 ? 2 : 3);
    if (c & CSTOPB) lcr |= kLcrStop2;
    if (c & PARENB) {
      lcr |= kLcrParity;
      if (!(c & PARODD)) lcr |= 0x10;  // even
      if (c & CMSPAR) lcr |= 0x20;     // stick: mark or space
    }
    return true;
  }

  // A device that has gone (unplugged: reads or writes fail) has no lines any more.
  uint8_t ModemInputs() override { return Present() ? inputs_ : 0; }
  bool Carrier() const override { return Present() && (inputs_ & kMsrDcd); }

  void SetModemOutputs(uint8_t mcr) override {
    int bits = TIOCM_DTR;
    ioctl(readFd_, (mcr & kMcrDtr) ? TIOCMBIS : TIOCMBIC, &bits);
    bits = TIOCM_RTS;
    ioctl(readFd_, (mcr & kMcrRts) ? TIOCMBIS : TIOCMBIC, &bits);
  }

  void SetLineControl(uint16_t divisor, uint8_t lcr) override {
    termios t;
    if (tcgetattr(readFd_, &t) == 0) {
      cfsetspeed(&t, SpeedOf(divisor));
      static constexpr tcflag_t kSizes[4] = {CS5, CS6, CS7, CS8};
      t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
      t.c_cflag |= kSizes[lcr & kLcrWordLength];
      if (lcr & kLcrStop2) t.c_cflag |= CSTOPB;
      if (lcr & kLcrParity) {
        t.c_cflag |= PARENB;
        if (!(lcr & 0x10)) t.c_cflag |= PARODD;  // odd, or mark when stuck
        if (lcr & 0x20) t.c_cflag |= CMSPAR;
        t.c_iflag |= INPCK;
      } else {
        t.c_iflag &= ~INPCK;
      }
      tcsetattr(readFd_, TCSANOW, &t);
    }
    Line::SetLineControl(divisor, lcr);  // the break bit
  }

  void PreparePoll(std::vector<pollfd>& fds, int64_t& timeoutUs) override {
    Line::PreparePoll(fds, timeoutUs);
    int64_t wait = nextModemPollUs_ - pc::RealUs();
    timeoutUs = std::min(timeoutUs, std::max<int64_t>(wait, 0));
  }

  void Service(std::span<const pollfd> fds) override {
    if (pc::RealUs() >= nextModemPollUs_) ReadModemLines();
    Line::Service(fds);
  }

 protected:
  void BreakStarts() override { ioctl(readFd_, TIOCSBRK); }
  void BreakEnds() override { ioctl(readFd_, TIOCCBRK); }
  void DtrDropped() override {}  // the modem itself hangs up on DTR

  // FF FF is a data FF; FF 00 00 a break; FF 00 c the character c with a parity or framing
  // error. A mark split across reads resumes with the next read.
  void Incoming(const uint8_t* data, size_t size) override {
    for (size_t i = 0; i < size; ++i) {
      uint8_t c = data[i];
      switch (mark_) {
        case 0:
          if (c == 0xFF) {
            mark_ = 1;
          } else {
            QueueRx(c);
          }
          break;
        case 1:
          if (c == 0xFF) {
            QueueRx(0xFF);
            mark_ = 0;
          } else {
            mark_ = 2;  // c is 00
          }
          break;
        default:
          QueueRx(c, c == 0 ? kLsrBi : kLsrPe);
          mark_ = 0;
          break;
      }
    }
  }

 private:
  bool Present() const { return state_ == State::kUp && !inputEnded_ && !outputFailed_; }

  void ReadModemLines() {
    nextModemPollUs_ = pc::RealUs() + kModemPollUs;
    int bits = 0;
    if (ioctl(readFd_, TIOCMGET, &bits) != 0) {
      // A device without modem lines (a bare three-wire port): the lines count as on.
      inputs_ = kMsrCts | kMsrDsr | kMsrDcd;
      return;
    }
    inputs_ = uint8_t(((bits & TIOCM_CTS) ? kMsrCts : 0) | ((bits & TIOCM_DSR) ? kMsrDsr : 0) |
                      ((bits & TIOCM_RNG) ? kMsrRi : 0) | ((bits & TIOCM_CAR) ? kMsrDcd : 0));
  }

  termios saved_;
  uint8_t inputs_ = 0;
  int64_t nextModemPollUs_ = 0;
  int mark_ = 0;
};

}  // namespace

std::unique_ptr<Line> OpenTtyLine(const std::string& path, std::string& error) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  termios saved;
  if (tcgetattr(fd, &saved) != 0) {
    error = path + ": not a serial device (" + std::strerror(errno) + ")";
    close(fd);
    return nullptr;
  }
  return std::make_unique<TtyLine>(fd, saved);
}

}  // namespace host
