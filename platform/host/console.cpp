#include "platform/host/console.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "platform/host/key_decoder.h"
#include "platform/host/screen_dump.h"
#include "platform/host/terminal_paint.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/speaker.h"

namespace host {

namespace {

constexpr int64_t kEscapeWaitUs = 25'000;     // a lone ESC is the Escape key after this
constexpr int64_t kFlushIntervalUs = 20'000;  // at most 50 pictures a second while busy
constexpr int64_t kFinalFlushUs = 1'000'000;  // how long power off waits for a slow terminal
constexpr size_t kFarewellRoom = 64;

// What the fatal-signal handler writes and restores; filled before it can be needed, so the
// handler only makes async-signal-safe calls.
struct Restore {
  int fd = -1;
  termios saved{};
  char farewell[kFarewellRoom] = {};
  size_t farewellSize = 0;
  volatile sig_atomic_t done = 0;
};
Restore restore;

struct sigaction previousAction[3];
constexpr int kFatalSignals[3] = {SIGSEGV, SIGABRT, SIGBUS};

// Async-signal-safe: the farewell and the saved terminal settings, once.
void RestoreTerminal() {
  if (restore.done || restore.fd < 0) return;
  restore.done = 1;
  // CAN first: a signal may have cut a sequence short, and CAN ends it on every terminal.
  ssize_t ignored = write(restore.fd, "\x18", 1);
  ignored = write(restore.fd, restore.farewell, restore.farewellSize);
  (void)ignored;
  tcsetattr(restore.fd, TCSADRAIN, &restore.saved);
}

// Keys come as typed: no line editing, echo, signals from keys, flow control or CR
// translation. Output processing stays, so a stray line on stderr still starts at the left.
void MakeRaw(termios& raw) {
  raw.c_lflag &= tcflag_t(~(ICANON | ECHO | ISIG | IEXTEN));
  raw.c_iflag &= tcflag_t(~(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
}

class Console : public pc::IdleSource {
 public:
  Console(int fd, const char* term) : fd_(fd), decoder_(KeyDecoder::FlavourFor(term ? term : "")) {
    cursorShapes_ = !term || std::strcmp(term, "linux") != 0;
    painter_.SetCursorShapes(cursorShapes_);
  }

  void PreparePoll(std::vector<pollfd>& fds, int64_t& timeoutUs) override {
    if (gone_ || restore.done) return;
    int64_t now = pc::RealUs();
    // A positive wait means the machine is idle: show everything now, so a key is echoed
    // at once. While the program is busy, pictures are capped in rate.
    if (timeoutUs > 0 || now - lastFlushUs_ >= kFlushIntervalUs) Flush(now);
    fds.push_back({fd_, short(POLLIN | (pending_.empty() ? 0 : POLLOUT)), 0});
    if (decoder_.Holding()) {
      timeoutUs = std::min(timeoutUs, std::max<int64_t>(0, lastInputUs_ + kEscapeWaitUs - now));
    }
  }

  void Service(std::span<const pollfd> fds) override {
    if (fds.empty()) return;
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) gone_ = true;  // the terminal hung up
    if (fds[0].revents & POLLIN) ReadInput();
    if (fds[0].revents & POLLOUT) WritePending();
    DecodeKeys();
  }

  // The next keystroke goes into the BIOS buffer once the program has taken the last one
  // and looks for another, so a flush of the buffer drops only a key the program was shown.
  void HandOver() {
    DecodeKeys();
    if (keys_.empty() || !pc::KeyboardBufferEmpty()) return;
    const BiosKey& key = keys_.front();
    pc::StoreKeystroke(key.ch, key.scan);
    pc::SetShiftFlags(key.shiftFlags);
    keys_.pop_front();
  }

  void RingBell() { bell_ = true; }

  // The picture as it stands, then the terminal's own settings (a child program uses it).
  void StandAside() {
    Flush(pc::RealUs());
    tcdrain(fd_);
    WritePending();
    pending_.clear();
    tcsetattr(fd_, TCSADRAIN, &restore.saved);
    pc::M().RemoveIdleSource(this);
  }

  // Raw mode again; the next picture is drawn whole, over whatever the child left.
  void TakeBack() {
    termios raw = restore.saved;
    MakeRaw(raw);
    tcsetattr(fd_, TCSAFLUSH, &raw);
    painter_ = TerminalPainter();
    painter_.SetCursorShapes(cursorShapes_);
    pending_ = "\x1b[H\x1b[2J";
    pc::M().AddIdleSource(this);
  }

  // The last picture, then the terminal as it was.
  void Close() {
    Flush(pc::RealUs());
    int64_t until = pc::RealUs() + kFinalFlushUs;
    while (!pending_.empty() && pc::RealUs() < until) {
      pollfd p{fd_, POLLOUT, 0};
      poll(&p, 1, 50);
      WritePending();
    }
    RestoreTerminal();
  }

 private:
  void ReadInput() {
    char bytes[4096];
    ssize_t n;
    while ((n = read(fd_, bytes, sizeof bytes)) > 0) decoder_.Feed({bytes, size_t(n)});
    lastInputUs_ = pc::RealUs();
  }

  void DecodeKeys() {
    bool noMoreComing = pc::RealUs() - lastInputUs_ >= kEscapeWaitUs;
    BiosKey key;
    while (decoder_.Next(key, noMoreComing)) keys_.push_back(key);
  }

  void Flush(int64_t now) {
    lastFlushUs_ = now;
    if (!pending_.empty()) return WritePending();  // the terminal has not taken the last one
    winsize size{};
    if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      painter_.SetTerminalSize(size.ws_row, size.ws_col);
    }
    painter_.Paint(CaptureScreen(), pending_);
    if (bell_) pending_ += '\a';
    bell_ = false;
    UpdateFarewell();
    WritePending();
  }

  void WritePending() {
    size_t sent = 0;
    while (sent < pending_.size()) {
      ssize_t n = write(fd_, pending_.data() + sent, pending_.size() - sent);
      if (n <= 0) break;  // full for now (EAGAIN) or gone; the rest waits
      sent += size_t(n);
    }
    pending_.erase(0, sent);
  }

  void UpdateFarewell() {
    std::string farewell = painter_.Farewell();
    size_t size = std::min(farewell.size(), kFarewellRoom);
    std::memcpy(restore.farewell, farewell.data(), size);
    restore.farewellSize = size;
  }

  int fd_;
  KeyDecoder decoder_;
  TerminalPainter painter_;
  std::deque<BiosKey> keys_;
  std::string pending_;  // painted but not yet taken by the terminal
  int64_t lastInputUs_ = 0;
  int64_t lastFlushUs_ = 0;
  bool bell_ = false;
  bool gone_ = false;
  bool cursorShapes_ = true;
};

Console* console = nullptr;

void OnFatalSignal(int signo, siginfo_t* info, void*) {
  RestoreTerminal();
  for (int i = 0; i < 3; ++i) {
    if (kFatalSignals[i] == signo) sigaction(signo, &previousAction[i], nullptr);
  }
  // A fault the processor raised comes back when the instruction runs again, now to the
  // previous handler; a signal sent is sent again.
  if (info->si_code <= 0 || signo == SIGABRT) raise(signo);
}

void InstallFatalSignalHandlers() {
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(kFatalSignals[i], &action, &previousAction[i]);
}

void FeedKeyboard() {
  if (console) console->HandOver();
}

void OnToneStart(unsigned) {
  if (console) console->RingBell();
}

void PowerOffHook() {
  if (console) console->Close();
}

void ExitHook() {
  RestoreTerminal();
}

bool RawMode(int fd, std::string& why) {
  termios raw{};
  if (tcgetattr(fd, &raw) != 0) {
    why = std::strerror(errno);
    return false;
  }
  restore.saved = raw;
  MakeRaw(raw);
  if (tcsetattr(fd, TCSAFLUSH, &raw) != 0) {
    why = std::strerror(errno);
    return false;
  }
  return true;
}

void Warn(const std::string& text) {
  std::fprintf(stderr, "delkor: console off: %s\n", text.c_str());
}

}  // namespace

bool StartConsole(const Wiring& wiring, bool lineIsTerminal) {
  static bool started = false;
  if (started) return console != nullptr;
  started = true;
  if (!wiring.screenDump.empty()) DumpScreenAtPowerOff(wiring.screenDump);
  if (wiring.console == Wiring::Console::kNone) return false;
  bool asked = wiring.console == Wiring::Console::kTty;
  if (!asked && lineIsTerminal) return false;
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (asked) Warn(std::string("no terminal (/dev/tty: ") + std::strerror(errno) + ")");
    return false;
  }
  std::string why;
  if (!RawMode(fd, why)) {
    Warn("the terminal cannot be put into raw mode (" + why + ")");
    close(fd);
    return false;
  }
  restore.fd = fd;
  console = new Console(fd, std::getenv("TERM"));  // lives until the process ends
  InstallFatalSignalHandlers();
  std::atexit(ExitHook);
  pc::M().AddIdleSource(console);
  pc::SetKeyboardFeeder(FeedKeyboard);
  pc::SetSpeakerListener(OnToneStart);
  pc::AtPowerOff(PowerOffHook);
  return true;
}

bool SuspendConsole() {
  if (!console) return false;
  console->StandAside();
  return true;
}

void ResumeConsole() {
  if (console) console->TakeBack();
}

}  // namespace host
