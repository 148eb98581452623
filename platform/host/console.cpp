#include "platform/host/console.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "platform/host/console_link.h"
#include "platform/host/screen_dump.h"
#include "platform/host/terminal_paint.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/speaker.h"

namespace host {

namespace {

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

// The controlling terminal, in raw mode: always attached until it hangs up.
class TtyLink : public ConsoleLink {
 public:
  TtyLink(int fd, const char* term) : terminal_(fd, term ? term : "") {}

  ConsoleTerminal* Attached() override { return gone_ || restore.done ? nullptr : &terminal_; }

  void PreparePoll(std::vector<pollfd>& fds) override {
    if (!Attached()) return;
    UpdateFarewell();
    fds.push_back({terminal_.Fd(), short(POLLIN | (terminal_.Sending() ? POLLOUT : 0)), 0});
  }

  void Service(std::span<const pollfd> fds, int64_t nowUs) override {
    if (fds.empty()) return;
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) gone_ = true;  // the terminal hung up
    if (fds[0].revents & POLLIN) {
      char bytes[kKeyBytesPerService];
      ssize_t n = read(terminal_.Fd(), bytes, sizeof bytes);
      if (n > 0) terminal_.Feed({bytes, size_t(n)}, nowUs);
    }
    if (fds[0].revents & POLLOUT) terminal_.WritePending();
  }

  // The picture as it stands goes out, then the terminal gets its own settings back.
  bool StandAside(std::string& device) override {
    if (!Attached()) return false;
    device = "/dev/tty";
    tcdrain(terminal_.Fd());
    terminal_.WritePending();
    tcsetattr(terminal_.Fd(), TCSADRAIN, &restore.saved);
    return true;
  }

  // Raw mode again; the next picture is drawn whole, over whatever the child left.
  void TakeBack() override {
    termios raw = restore.saved;
    MakeRaw(raw);
    tcsetattr(terminal_.Fd(), TCSAFLUSH, &raw);
    terminal_.Repaint();
  }

  // The last picture, then the terminal as it was.
  void Close() override {
    int64_t until = pc::RealUs() + kFinalFlushUs;
    while (!gone_ && terminal_.Sending() && pc::RealUs() < until) {
      pollfd p{terminal_.Fd(), POLLOUT, 0};
      poll(&p, 1, 50);
      terminal_.WritePending();
    }
    UpdateFarewell();
    RestoreTerminal();
  }

 private:
  void UpdateFarewell() {
    std::string farewell = terminal_.Farewell();
    size_t size = std::min(farewell.size(), kFarewellRoom);
    std::memcpy(restore.farewell, farewell.data(), size);
    restore.farewellSize = size;
  }

  ConsoleTerminal terminal_;
  bool gone_ = false;
};

// The machine's screen and keyboard on the terminal its link has attached, if any.
class Console : public pc::IdleSource {
 public:
  explicit Console(std::unique_ptr<ConsoleLink> link) : link_(std::move(link)) {}

  void PreparePoll(std::vector<pollfd>& fds, int64_t& timeoutUs) override {
    int64_t now = pc::RealUs();
    ConsoleTerminal* terminal = link_->Attached();
    // A positive wait means the machine is idle: show everything now, so a key is echoed
    // at once. While the program is busy, pictures are capped in rate.
    if (terminal && (timeoutUs > 0 || now - lastFlushUs_ >= kFlushIntervalUs)) {
      Flush(*terminal, now);
    }
    link_->PreparePoll(fds);
    if (terminal) {
      timeoutUs = std::min(timeoutUs, std::max<int64_t>(0, terminal->KeyDeadlineUs() - now));
    }
  }

  void Service(std::span<const pollfd> fds) override {
    int64_t now = pc::RealUs();
    link_->Service(fds, now);
    if (ConsoleTerminal* terminal = link_->Attached()) terminal->DecodeKeys(keys_, now);
  }

  // The next keystroke goes into the BIOS buffer once the program has taken the last one
  // and looks for another, so a flush of the buffer drops only a key the program was shown.
  void HandOver() {
    if (ConsoleTerminal* terminal = link_->Attached()) terminal->DecodeKeys(keys_, pc::RealUs());
    if (keys_.empty() || !pc::KeyboardBufferEmpty()) return;
    const BiosKey& key = keys_.front();
    pc::StoreKeystroke(key.ch, key.scan);
    pc::SetShiftFlags(key.shiftFlags);
    keys_.pop_front();
  }

  // The bell sounds on the terminal attached now; with none, nobody hears it.
  void RingBell() {
    if (ConsoleTerminal* terminal = link_->Attached()) terminal->RingBell();
  }

  void Close() {
    if (ConsoleTerminal* terminal = link_->Attached()) Flush(*terminal, pc::RealUs());
    link_->Close();
  }

  // While a child program has the terminal the console neither reads nor draws.
  bool StandAside(std::string& device) {
    if (ConsoleTerminal* terminal = link_->Attached()) Flush(*terminal, pc::RealUs());
    if (!link_->StandAside(device)) return false;
    pc::M().RemoveIdleSource(this);
    return true;
  }

  void TakeBack() {
    link_->TakeBack();
    pc::M().AddIdleSource(this);
  }

 private:
  void Flush(ConsoleTerminal& terminal, int64_t now) {
    lastFlushUs_ = now;
    terminal.Show(CaptureScreen());
    terminal.WritePending();
  }

  std::unique_ptr<ConsoleLink> link_;
  std::deque<BiosKey> keys_;  // typed, not yet handed to the BIOS
  int64_t lastFlushUs_ = 0;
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

// The controlling terminal; a warning when it was asked for and cannot be had.
std::unique_ptr<ConsoleLink> OpenTty(bool asked) {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (asked) Warn(std::string("no terminal (/dev/tty: ") + std::strerror(errno) + ")");
    return nullptr;
  }
  std::string why;
  if (!RawMode(fd, why)) {
    Warn("the terminal cannot be put into raw mode (" + why + ")");
    close(fd);
    return nullptr;
  }
  restore.fd = fd;
  InstallFatalSignalHandlers();
  std::atexit(ExitHook);
  return std::make_unique<TtyLink>(fd, std::getenv("TERM"));
}

// A socket that cannot be made leaves the console off; the caller is served all the same.
std::unique_ptr<ConsoleLink> OpenSocket(const std::string& path) {
  std::string why;
  std::unique_ptr<ConsoleLink> link = ServeConsoleSocket(path, why);
  if (!link) Warn("DELKOR_CONSOLE=socket:" + path + ": " + why);
  return link;
}

}  // namespace

bool StartConsole(const Wiring& wiring, bool lineIsTerminal) {
  static bool started = false;
  if (started) return console != nullptr;
  started = true;
  if (!wiring.screenDump.empty()) DumpScreenAtPowerOff(wiring.screenDump);
  std::unique_ptr<ConsoleLink> link;
  if (wiring.console == Wiring::Console::kSocket) {
    link = OpenSocket(wiring.consoleSocket);
  } else if (wiring.console == Wiring::Console::kTty && lineIsTerminal) {
    Warn("DELKOR_CONSOLE=tty: the terminal is the caller's line");
  } else if (wiring.console == Wiring::Console::kTty ||
             (wiring.console == Wiring::Console::kAuto && !lineIsTerminal)) {
    link = OpenTty(wiring.console == Wiring::Console::kTty);
  }
  if (!link) return false;
  console = new Console(std::move(link));  // lives until the process ends
  pc::M().AddIdleSource(console);
  pc::SetKeyboardFeeder(FeedKeyboard);
  pc::SetSpeakerListener(OnToneStart);
  pc::AtPowerOff(PowerOffHook);
  return true;
}

bool SuspendConsole(std::string& device) {
  return console && console->StandAside(device);
}

void ResumeConsole() {
  if (console) console->TakeBack();
}

}  // namespace host
