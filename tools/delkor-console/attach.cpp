#include "tools/delkor-console/attach.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/delkor-console/console_client.h"

namespace {

constexpr int kReplyWaitMs = 3000;

int signalPipe[2] = {-1, -1};

void OnSignal(int signo) {
  char byte = char(signo);
  ssize_t ignored = write(signalPipe[1], &byte, 1);
  (void)ignored;
}

void CatchSignals() {
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int signo : {SIGWINCH, SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaction(signo, &action, nullptr);
}

std::string SizeText() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    size.ws_row = 25;
    size.ws_col = 80;
  }
  return std::to_string(size.ws_row) + " " + std::to_string(size.ws_col);
}

int TerminalRows() {
  winsize size{};
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 ? size.ws_row : 25;
}

void WriteOut(const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(STDOUT_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= size_t(n);
  }
}

void WriteOut(const std::string& text) {
  WriteOut(text.data(), text.size());
}

bool RawMode(termios& saved) {
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return false;
  termios raw = saved;
  cfmakeraw(&raw);
  return tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0;
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "delkor-console: %s\n", what.c_str());
  return EXIT_FAILURE;
}

std::string NodeText(const host::ConsoleGreeting& greeting) {
  return greeting.node.empty() ? std::string("the door") : "node " + greeting.node;
}

enum class End { kDetached, kDoorEnded };

// Relays keys to the door and its pictures to the terminal until one side leaves.
End Relay(int door) {
  std::string frames;
  while (true) {
    pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {door, POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) continue;  // EINTR: the signal pipe says what came
    char bytes[8192];
    if (fds[1].revents) {
      ssize_t n = read(door, bytes, sizeof bytes);
      if (n <= 0) return End::kDoorEnded;
      WriteOut(bytes, size_t(n));
    }
    if (fds[2].revents & POLLIN) {
      char signo = 0;
      while (read(signalPipe[0], &signo, 1) == 1) {
        if (signo != SIGWINCH) return End::kDetached;
        frames.clear();
        host::AppendFrame(host::kSizeFrame, SizeText(), frames);
        if (!SendAll(door, frames)) return End::kDoorEnded;
      }
    }
    if (fds[0].revents) {
      ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
      if (n <= 0) return End::kDetached;
      std::string_view keys(bytes, size_t(n));
      size_t detach = keys.find(kDetachKey);
      frames.clear();
      if (detach != 0) host::AppendFrame(host::kKeysFrame, keys.substr(0, detach), frames);
      if (!SendAll(door, frames)) return End::kDoorEnded;
      if (detach != std::string_view::npos) return End::kDetached;
    }
  }
}

// Leaves the picture standing, the cursor below it, and the terminal as it was.
void Farewell(const termios& saved, End end) {
  const char* term = std::getenv("TERM");
  bool shapes = !term || std::strcmp(term, "linux") != 0;
  // CAN ends a sequence the door's picture may have been cut off in.
  std::string out = "\x18\x1B[0m\x1B[?25h";
  if (shapes) out += "\x1B[0 q";
  // The door places the cursor below its last picture itself when it ends.
  if (end == End::kDetached) out += "\x1B[" + std::to_string(TerminalRows()) + ";1H\r\n";
  WriteOut(out);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &saved);
}

}  // namespace

int Attach(const std::string& path) {
  host::ConsoleGreeting greeting;
  std::string why;
  bool stale;
  int door = ConnectConsole(path, greeting, why, stale);
  if (door < 0) return Fail(path + ": " + why);
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    return Fail("standard input and output must be a terminal");
  }
  if (greeting.attached) {
    return Fail(path + ": another delkor-console is attached to " + NodeText(greeting));
  }
  CatchSignals();
  const char* term = std::getenv("TERM");
  std::string frames;
  host::AppendFrame(host::kAttachFrame, SizeText() + " " + (term ? term : ""), frames);
  std::string reply, picture;
  if (!SendAll(door, frames) || !ReadLine(door, kReplyWaitMs, reply, picture)) {
    return Fail(path + ": the door did not answer");
  }
  if (reply != "ok") {
    return Fail(path + ": another delkor-console is attached to " + NodeText(greeting));
  }
  termios saved;
  if (!RawMode(saved)) return Fail(std::string("the terminal: ") + std::strerror(errno));
  WriteOut(picture);
  End end = Relay(door);
  close(door);
  Farewell(saved, end);
  if (end == End::kDetached) {
    std::fprintf(stderr, "delkor-console: detached from %s; the call goes on\n",
                 NodeText(greeting).c_str());
  } else {
    std::fprintf(stderr, "delkor-console: the call on %s has ended\n", NodeText(greeting).c_str());
  }
  return EXIT_SUCCESS;
}
