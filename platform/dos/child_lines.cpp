#include "platform/dos/child_lines.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/wire_lines.h"
#include "platform/pc/machine.h"

namespace dos {

namespace {

std::array<bool, 4> rawKeys{};
constexpr size_t kChunk = 4096;
constexpr size_t kToChildLimit = 64 * 1024;
// Real time for a child to read the end of a line it reached only by name.
constexpr int64_t kReadToEndUs = 500'000;

}  // namespace

struct ChildLines::Port {
  int number = 0;
  host::Line* line = nullptr;
  int ours = -1, theirs = -1;
  std::vector<uint8_t> toChild;
  bool childClosed = false;
  bool standardHandle = false;
  bool shut = false;

  ~Port() {
    if (ours >= 0) close(ours);
    if (theirs >= 0) close(theirs);
  }

  // The child's output, as much as the line takes now.
  void FromChild() {
    while (!childClosed) {
      size_t room = std::min(line->TxRoom(), kChunk);
      if (room == 0) return;
      uint8_t bytes[kChunk];
      ssize_t n = read(ours, bytes, room);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return;  // nothing now
      if (n == 0) childClosed = true;
      for (ssize_t i = 0; i < n; ++i) line->Send(bytes[i]);
    }
  }

  // The caller's bytes, as much as the child's end takes now.
  void ToChild() {
    uint8_t byte, errors;
    while (toChild.size() < kToChildLimit && line->Receive(byte, errors)) toChild.push_back(byte);
    while (!toChild.empty()) {
      ssize_t n = send(ours, toChild.data(), toChild.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) toChild.clear();  // the child stopped reading for good
      if (n <= 0) return;
      toChild.erase(toChild.begin(), toChild.begin() + n);
    }
  }
};

ChildLines::ChildLines() = default;
ChildLines::~ChildLines() = default;

void ChildLines::SetRawKeys(int port, bool raw) {
  if (port >= 1 && port <= 4) rawKeys[size_t(port - 1)] = raw;
}

int ChildLines::ChildEnd(int port, bool standardHandle) {
  if (port < 1 || port > 4) return -1;
  std::unique_ptr<Port>& p = ports_[size_t(port - 1)];
  if (!p) {
    host::Line* line = host::LineOf(port);
    int fds[2];
    if (!line || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return -1;
    p = std::make_unique<Port>();
    p->number = port;
    p->line = line;
    p->ours = fds[0];
    p->theirs = fds[1];
    fcntl(p->ours, F_SETFL, O_NONBLOCK);
  }
  p->standardHandle = p->standardHandle || standardHandle;
  return p->theirs;
}

void ChildLines::Start() {
  for (auto& p : ports_) {
    if (!p) continue;
    close(p->theirs);
    p->theirs = -1;
    if (pc::Uart16550* uart = host::UartOf(p->number)) uart->AttachLine(nullptr);
    p->line->SetRawKeys(true);
  }
}

void ChildLines::AddFds(std::vector<pollfd>& fds) const {
  for (const auto& p : ports_) {
    if (!p || p->childClosed) continue;
    short events = short((p->line->TxRoom() > 0 ? POLLIN : 0) | (p->toChild.empty() ? 0 : POLLOUT));
    if (events) fds.push_back({p->ours, events, 0});
  }
}

void ChildLines::Carry(ChildGroup& group) {
  for (auto& p : ports_) {
    if (!p) continue;
    p->FromChild();
    p->ToChild();
    if (p->line->Carrier() || p->shut) continue;
    if (p->standardHandle) {
      group.HangUp();
    } else {
      group.HangUpAfter(kReadToEndUs);
    }
    shutdown(p->ours, SHUT_RDWR);
    p->shut = true;
  }
}

void ChildLines::Finish() {
  for (auto& p : ports_) {
    if (!p) continue;
    // What the child wrote before it ended, while the line takes it.
    while (!p->childClosed && p->line->Carrier()) {
      size_t before = p->line->TxWaiting();
      p->FromChild();
      if (p->childClosed) break;
      if (p->line->TxRoom() > 0 && p->line->TxWaiting() == before) break;  // nothing left
      pc::Idle();
    }
    p->line->SetRawKeys(rawKeys[size_t(p->number - 1)]);
    if (pc::Uart16550* uart = host::UartOf(p->number)) uart->AttachLine(p->line);
  }
}

}  // namespace dos
