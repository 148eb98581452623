#include "platform/host/line.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "platform/host/line_kinds.h"
#include "platform/pc/clock.h"

namespace host {

namespace {

constexpr size_t kReadChunk = 16 * 1024;

bool IsSocket(int fd) {
  struct stat st;
  return fd >= 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool IsPipe(int fd) {
  struct stat st;
  return fd >= 0 && fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

// The request that tells how much output the other side has not taken yet: on TCP what the
// peer has not acknowledged, on other sockets what the peer has not read, on terminals what
// has not been sent, on a pipe what its reader has not read. 0: none.
unsigned long UntakenRequest(int fd) {
  int n = 0;
  if (ioctl(fd, SIOCOUTQ, &n) == 0) return SIOCOUTQ;  // TIOCOUTQ on a terminal
  if (IsPipe(fd)) return FIONREAD;
  return 0;
}

// The request that tells how much output the kernel still holds while the call goes on: on
// TCP what it has not yet sent on (what is in flight is on the wire), elsewhere what the other
// side has not taken.
unsigned long QueueRequest(int fd) {
  int n = 0;
  if (ioctl(fd, SIOCOUTQNSD, &n) == 0) return SIOCOUTQNSD;
  return UntakenRequest(fd);
}

// While the line is full, the kernel's queue is looked at again this soon, the wait doubling
// up to the longest while nothing drains.
constexpr int64_t kRecheckMinUs = 1000, kRecheckMaxUs = 50'000;
// A paced line's full mark: about 100 ms of line time, never below this.
constexpr size_t kPacedMinMark = 16;
// How long a caller is given to take the rest at the end of a call: while anything moves,
// within a limit; what the kernel holds is looked at this often.
constexpr int64_t kHandOverQuietUs = 500'000, kHandOverMostUs = 10'000'000;
constexpr int kHandOverLookMs = 2;

}  // namespace

Line::Line(int readFd, int writeFd, bool ownFds, Protocol protocol)
    : readFd_(readFd),
      writeFd_(writeFd),
      ownFds_(ownFds),
      readIsSocket_(IsSocket(readFd)),
      writeIsSocket_(IsSocket(writeFd)),
      queueRequest_(QueueRequest(writeFd)),
      untakenRequest_(UntakenRequest(writeFd)) {
  // A pipe's reader going away ends the call, not the program (sockets are written with
  // MSG_NOSIGNAL).
  if (IsPipe(writeFd)) std::signal(SIGPIPE, SIG_IGN);
  if (protocol != Protocol::kRaw) {
    telnet_ = std::make_unique<Telnet>(*this, protocol == Protocol::kTelnetNegotiate);
  }
}

Line::~Line() {
  HandOver();
  CloseFds();
}

void Line::CloseFds() {
  if (ownFds_) {
    if (readFd_ >= 0) close(readFd_);
    if (writeFd_ >= 0 && writeFd_ != readFd_) close(writeFd_);
  }
  readFd_ = writeFd_ = -1;
}

// ---- The UART's side ----

size_t Line::TxRoom() {
  // Without a call the characters go nowhere, as a modem without carrier drops them.
  if (!Sending()) return kTxLimit;
  const size_t held = TxHeld(), mark = FullMark();
  return full_ || held >= mark ? 0 : mark - held;
}

void Line::Send(uint8_t byte) {
  if (!Sending()) return;
  // Telnet escaping is done for a whole run of output at once, when it is written.
  std::vector<uint8_t>& out = telnet_ ? toTelnet_ : tx_;
  if (utf8_) {
    toCaller_.Encode(byte, out);
  } else {
    out.push_back(byte);
  }
  // At the mark the output is passed on at once rather than at the next poll: only what the
  // descriptor does not take keeps the line full.
  if (TxWaiting() >= FullMark()) {
    WriteSome();
  } else {
    UpdateFull();
  }
}

void Line::SetFullMark() {
  // Paced, a tenth of the characters a second, at ten bits a character.
  const size_t tenth = 115200 / 100 / (divisor_ ? divisor_ : 0x10000);
  fullMark_ = paced_ ? std::clamp(tenth, kPacedMinMark, kTxFullMark) : kTxFullMark;
}

void Line::UpdateFull() {
  const size_t held = TxHeld(), mark = FullMark();
  if (held >= mark) {
    full_ = true;
  } else if (held <= mark / 2) {
    full_ = false;
  }
}

void Line::LookAtKernelQueue(bool drained) {
  const size_t before = kernelQueued_;
  int n = 0;
  const bool known = queueRequest_ != 0 && writeFd_ >= 0 && ioctl(writeFd_, queueRequest_, &n) == 0;
  kernelQueued_ = known && n > 0 ? size_t(n) : 0;
  recheckUs_ =
      drained || kernelQueued_ < before ? kRecheckMinUs : std::min(2 * recheckUs_, kRecheckMaxUs);
  UpdateFull();
}

bool Line::Receive(uint8_t& byte, uint8_t& errors) {
  if (rxHead_ == rx_.size()) return false;
  uint16_t entry = rx_[rxHead_++];
  byte = uint8_t(entry);
  errors = uint8_t(entry >> 8);
  if (rxHead_ == rx_.size()) {
    rx_.clear();
    rxHead_ = 0;
  }
  return true;
}

bool Line::Carrier() const {
  // What the peer sent before it went is still received first.
  return state_ == State::kUp && (RxWaiting() > 0 || (!inputEnded_ && !outputFailed_));
}

uint8_t Line::ModemInputs() {
  using namespace pc::uart;
  return Carrier() ? uint8_t((full_ ? 0 : kMsrCts) | kMsrDsr | kMsrDcd) : 0;
}

void Line::SetModemOutputs(uint8_t mcr) {
  bool dtr = mcr & pc::uart::kMcrDtr;
  bool dropped = dtr_ && !dtr;
  dtr_ = dtr;
  if (dropped) DtrDropped();
}

void Line::SetPacing(bool paced) {
  paced_ = paced;
  SetFullMark();
  UpdateFull();
}

void Line::SetLineControl(uint16_t divisor, uint8_t lcr) {
  keys_.SetSpeed(divisor ? 115200 / divisor : 0);
  divisor_ = divisor;
  SetFullMark();
  UpdateFull();
  bool on = lcr & pc::uart::kLcrBreak;
  if (on == break_) return;
  break_ = on;
  if (on) {
    BreakStarts();
  } else {
    BreakEnds();
  }
}

void Line::BreakStarts() {
  if (!telnet_ || !Sending()) return;
  EncodeForTelnet();
  telnet_->BreakToPeer();
}

void Line::HangUp() {
  if (state_ == State::kHungUp) return;
  if (readIsSocket_) shutdown(readFd_, SHUT_RDWR);
  if (writeIsSocket_ && writeFd_ != readFd_) shutdown(writeFd_, SHUT_RDWR);
  CloseFds();
  state_ = State::kHungUp;
  rx_.clear();
  rxHead_ = 0;
  keys_ = CallerKeys();
  fromCaller_.Reset();
  DropOutput();
  NotifyListener();
}

void Line::DtrDropped() {
  HandOver();
  HangUp();
}

void Line::InputEnded() {
  inputEnded_ = true;
}

void Line::OutputFailed() {
  outputFailed_ = true;
  DropOutput();
}

void Line::DropOutput() {
  tx_.clear();
  txHead_ = 0;
  toTelnet_.clear();
  kernelQueued_ = 0;
  full_ = false;
}

// ---- Received data ----

void Line::Incoming(const uint8_t* data, size_t size) {
  if (telnet_) {
    EncodeForTelnet();  // our answers to the peer go behind what was sent before
    telnet_->FromPeer(data, size);
  } else {
    Received(data, size);
  }
}

void Line::QueueRx(uint8_t byte, uint8_t errors) {
  if (errors == 0) {
    Received(&byte, 1);
    return;
  }
  PassHeldKeys();  // a character with an error is no part of a key
  rx_.push_back(uint16_t(byte | (errors << 8)));
}

void Line::TelnetData(const uint8_t* data, size_t size) {
  Received(data, size);
}

void Line::Received(const uint8_t* data, size_t size) {
  if (probe_) {
    probe_->Feed(data, size);
    return;
  }
  if (utf8_) {
    decoded_.clear();
    fromCaller_.Decode(data, size, decoded_);
    data = decoded_.data();
    size = decoded_.size();
  }
  if (rawKeys_) {
    rx_.insert(rx_.end(), data, data + size);
    return;
  }
  keys_.Feed(data, size, pc::RealUs(), keyed_);
  rx_.insert(rx_.end(), keyed_.begin(), keyed_.end());
  keyed_.clear();
}

void Line::PassHeldKeys() {
  keys_.Flush(keyed_);
  rx_.insert(rx_.end(), keyed_.begin(), keyed_.end());
  keyed_.clear();
}

void Line::TelnetWire(const char* data, size_t size) {
  if (!Sending()) return;
  tx_.insert(tx_.end(), data, data + size);
  UpdateFull();
}

void Line::TelnetBreak() {
  QueueRx(0, pc::uart::kLsrBi);
}

bool Line::Reading() const {
  return state_ == State::kUp && !inputEnded_ && RxWaiting() < kRxLimit;
}

void Line::ReadSome() {
  uint8_t buffer[kReadChunk];
  size_t want = std::min(kReadChunk, kRxLimit - RxWaiting());
  ssize_t n =
      readIsSocket_ ? recv(readFd_, buffer, want, MSG_DONTWAIT) : read(readFd_, buffer, want);
  if (n > 0) {
    Incoming(buffer, size_t(n));
  } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    PassHeldKeys();
    InputEnded();
  }
}

void Line::EncodeForTelnet() {
  if (toTelnet_.empty()) return;
  telnet_->ToPeer(toTelnet_.data(), toTelnet_.size());
  toTelnet_.clear();
}

void Line::WriteSome() {
  if (telnet_) EncodeForTelnet();
  while (TxWaiting() > 0) {
    const uint8_t* data = tx_.data() + txHead_;
    size_t size = tx_.size() - txHead_;
    ssize_t n = writeIsSocket_ ? send(writeFd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL)
                               : write(writeFd_, data, size);
    if (n > 0) {
      txHead_ += size_t(n);
      lastWriteUs_ = pc::RealUs();
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
    OutputFailed();  // EPIPE, a reset: the peer is not there to take it
    return;
  }
  Compact();
  LookAtKernelQueue(true);
}

void Line::Compact() {
  if (txHead_ == tx_.size()) {
    tx_.clear();
    txHead_ = 0;
  } else if (txHead_ > kTxLimit / 2) {
    tx_.erase(tx_.begin(), tx_.begin() + ptrdiff_t(txHead_));
    txHead_ = 0;
  }
  if (rxHead_ > kRxLimit / 2) {
    rx_.erase(rx_.begin(), rx_.begin() + ptrdiff_t(rxHead_));
    rxHead_ = 0;
  }
}

// ---- Idle point ----

void Line::PreparePoll(std::vector<pollfd>& fds, int64_t& timeoutUs) {
  // Service gets this line's entries only: the indices count from the first of them.
  readIndex_ = writeIndex_ = -1;
  if (state_ != State::kUp) return;
  if (keys_.Holding()) {
    timeoutUs = std::min(timeoutUs, std::max<int64_t>(keys_.DeadlineUs() - pc::RealUs(), 0));
  }
  short readEvents = Reading() ? POLLIN : 0;
  short writeEvents = Sending() && TxWaiting() > 0 ? POLLOUT : 0;
  // Nothing tells when the kernel has passed its part on: looked at again while it matters.
  if (full_ && kernelQueued_ > 0) timeoutUs = std::min(timeoutUs, recheckUs_);
  if (readFd_ == writeFd_) {
    if (!(readEvents | writeEvents)) return;
    readIndex_ = writeIndex_ = 0;
    fds.push_back({readFd_, short(readEvents | writeEvents), 0});
    return;
  }
  int next = 0;
  if (readEvents) {
    readIndex_ = next++;
    fds.push_back({readFd_, readEvents, 0});
  }
  if (writeEvents) {
    writeIndex_ = next++;
    fds.push_back({writeFd_, writeEvents, 0});
  }
}

void Line::Service(std::span<const pollfd> fds) {
  if (readIndex_ >= 0 && size_t(readIndex_) < fds.size()) {
    const pollfd& p = fds[size_t(readIndex_)];
    // A hang-up or error shows as end of file or an error on the read.
    if (Reading() && (p.revents & (POLLIN | POLLHUP | POLLERR))) ReadSome();
  }
  bool wrote = false;
  if (writeIndex_ >= 0 && size_t(writeIndex_) < fds.size()) {
    const pollfd& p = fds[size_t(writeIndex_)];
    wrote = Sending() && (p.revents & (POLLOUT | POLLERR | POLLHUP));
    if (wrote) WriteSome();
  }
  if (!wrote && kernelQueued_ > 0 && Sending()) LookAtKernelQueue(false);
  if (keys_.Holding() && pc::RealUs() >= keys_.DeadlineUs()) PassHeldKeys();
  readIndex_ = writeIndex_ = -1;
  NotifyListener();
}

void Line::ProbeCharset(pc::Clock& clock) {
  CharsetProbe probe;
  probe_ = &probe;
  for (char c : CharsetProbe::Question()) Send(uint8_t(c));
  const int64_t endUs = clock.LocalUs() + CharsetProbe::kWaitUs;
  std::vector<pollfd> fds;
  while (!probe.Answered() && Carrier()) {
    const int64_t leftUs = endUs - clock.LocalUs();
    if (leftUs <= 0) break;
    int64_t timeoutUs = int64_t(double(leftUs) / clock.Rate());
    fds.clear();
    PreparePoll(fds, timeoutUs);
    WaitForCaller(fds, timeoutUs);
    Service(fds);
  }
  probe_ = nullptr;
  SetUtf8(probe.Utf8());
  for (char c : probe.RubOut()) Send(uint8_t(c));
  std::vector<uint8_t> typed = probe.TypedAhead();
  Received(typed.data(), typed.size());
}

size_t Line::Untaken() {
  int n = 0;
  const bool known =
      untakenRequest_ != 0 && writeFd_ >= 0 && ioctl(writeFd_, untakenRequest_, &n) == 0;
  return known && n > 0 ? size_t(n) : 0;
}

void Line::HandOver() {
  const int64_t startUs = pc::RealUs();
  int64_t movedUs = startUs;
  size_t last = SIZE_MAX;
  while (Sending()) {
    if (TxWaiting() > 0) WriteSome();
    if (!Sending()) return;
    const size_t left = TxWaiting() + Untaken();
    if (left == 0) return;
    const int64_t nowUs = pc::RealUs();
    if (left < last) {
      last = left;
      movedUs = nowUs;
    }
    const int64_t waitUs = std::min(movedUs + kHandOverQuietUs, startUs + kHandOverMostUs) - nowUs;
    if (waitUs <= 0) return;
    const int waitMs = int(std::min<int64_t>((waitUs + 999) / 1000, kHandOverLookMs));
    // Nothing tells when the other side takes what the kernel holds: it is looked at again.
    pollfd p{writeFd_, POLLOUT, 0};
    if (poll(&p, TxWaiting() > 0 ? 1 : 0, waitMs) < 0 && errno == EINTR) return;
  }
}

}  // namespace host
