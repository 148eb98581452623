#include "platform/host/console_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace host {
namespace {

// A pseudo-terminal whose window size the test sets.
struct Pty {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  int slave = -1;
  Pty() {
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    fcntl(master, F_SETFL, O_NONBLOCK);
  }
  ~Pty() {
    close(slave);
    close(master);
  }
  void Resize(int rows, int columns) {
    winsize size{};
    size.ws_row = uint16_t(rows);
    size.ws_col = uint16_t(columns);
    ioctl(master, TIOCSWINSZ, &size);
  }
  std::string Drain() {
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = read(master, buf, sizeof buf)) > 0) got.append(buf, size_t(n));
    return got;
  }
};

std::string Picture(ConsoleTerminal& terminal, Pty& pty, const ScreenImage& screen) {
  terminal.Show(screen);
  EXPECT_TRUE(terminal.WritePending());
  return pty.Drain();
}

// The terminal's size is read at the first picture and again once SIGWINCH says it changed;
// a new size redraws the picture whole, for the rows the terminal has.
TEST(ConsoleTerminal, TakesTheWindowSizeWhenTheTerminalReportsAChange) {
  Pty pty;
  pty.Resize(25, 80);
  ConsoleTerminal terminal(pty.slave, "xterm");
  ScreenImage screen;
  screen.cells.fill(0x0720);
  const std::string clear = "\x1B[0m\x1B[H\x1B[2J";
  EXPECT_EQ(Picture(terminal, pty, screen).rfind(clear, 0), 0u);
  EXPECT_EQ(Picture(terminal, pty, screen), "");
  pty.Resize(24, 80);
  raise(SIGWINCH);
  const std::string resized = Picture(terminal, pty, screen);
  EXPECT_EQ(resized.rfind(clear, 0), 0u);
  EXPECT_EQ(resized.find("\x1B[25;"), std::string::npos);
  EXPECT_EQ(Picture(terminal, pty, screen), "");
}

}  // namespace
}  // namespace host
