#include "platform/host/console_terminal.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>

namespace host {

namespace {

constexpr int64_t kEscapeWaitUs = 25'000;  // a lone ESC is the Escape key after this

bool IsSocket(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// Window size changes of the terminal, counted as SIGWINCH reports them.
std::atomic<unsigned> windowChanges{0};

void OnWindowChange(int) {
  windowChanges.fetch_add(1, std::memory_order_relaxed);
}

void WatchWindowChanges() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = OnWindowChange;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGWINCH, &action, nullptr);
}

}  // namespace

ConsoleTerminal::ConsoleTerminal(int fd, std::string_view term)
    : fd_(fd),
      socket_(IsSocket(fd)),
      tty_(isatty(fd)),
      decoder_(KeyDecoder::FlavourFor(term)),
      cursorShapes_(term != "linux") {
  painter_.SetCursorShapes(cursorShapes_);
  if (tty_) WatchWindowChanges();
}

void ConsoleTerminal::Repaint() {
  painter_ = TerminalPainter();
  painter_.SetCursorShapes(cursorShapes_);
  sizeKnown_ = false;
  pending_ = "\x1b[H\x1b[2J";
}

void ConsoleTerminal::Feed(std::string_view bytes, int64_t nowUs) {
  decoder_.Feed(bytes);
  lastInputUs_ = nowUs;
}

void ConsoleTerminal::DecodeKeys(std::deque<BiosKey>& keys, int64_t nowUs) {
  bool noMoreComing = nowUs - lastInputUs_ >= kEscapeWaitUs;
  BiosKey key;
  while (decoder_.Next(key, noMoreComing)) {
    if (keys.size() < kTypeAhead) {
      keys.push_back(key);
    } else {
      bell_ = true;
    }
  }
}

int64_t ConsoleTerminal::KeyDeadlineUs() const {
  return decoder_.Holding() ? lastInputUs_ + kEscapeWaitUs : INT64_MAX;
}

void ConsoleTerminal::Show(const ScreenImage& screen) {
  if (!pending_.empty()) return;
  const unsigned changes = windowChanges.load(std::memory_order_relaxed);
  winsize size{};
  if (tty_ && (!sizeKnown_ || changes != sizeSeen_) && ioctl(fd_, TIOCGWINSZ, &size) == 0 &&
      size.ws_row > 0 && size.ws_col > 0) {
    painter_.SetTerminalSize(size.ws_row, size.ws_col);
  }
  sizeKnown_ = true;
  sizeSeen_ = changes;
  painter_.Paint(screen, pending_);
  if (bell_) pending_ += '\a';
  bell_ = false;
}

bool ConsoleTerminal::WritePending() {
  size_t sent = 0;
  bool gone = false;
  while (sent < pending_.size()) {
    const char* data = pending_.data() + sent;
    size_t size = pending_.size() - sent;
    ssize_t n =
        socket_ ? send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL) : write(fd_, data, size);
    if (n > 0) {
      sent += size_t(n);
      continue;
    }
    gone = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    break;  // full for now, or gone; the rest waits
  }
  pending_.erase(0, sent);
  return !gone;
}

}  // namespace host
