// A DOS test on a machine with one serial line wired, COM2 alone (as "DELKOR_COM2=tty:..."
// wires one), on a socket pair whose far end the test holds as the caller.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

#include "platform/dos/test_fixture.h"
#include "platform/host/wire_lines.h"

namespace dos::testing {

class Com2LineTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    caller_ = fds[1];
    host::Wiring wiring;
    wiring.com[1].kind = host::LineWiring::Kind::kFd;
    wiring.com[1].fd = fds[0];  // the line's now
    std::string error;
    ASSERT_TRUE(host::WireLines(machine_, wiring, error)) << error;
  }
  void TearDown() override {
    host::UnwireLines();
    close(caller_);
    DosTest::TearDown();
  }

  void CallerSends(std::string_view bytes) const {
    ASSERT_EQ(send(caller_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  }
  // What reaches the caller while the machine runs, until `count` bytes or a few seconds.
  std::string CallerReceives(size_t count) const {
    std::string got;
    IdleUntil([&] {
      char buffer[256];
      pollfd p{caller_, POLLIN, 0};
      if (poll(&p, 1, 0) == 1) {
        const ssize_t n = read(caller_, buffer, sizeof buffer);
        if (n > 0) got.append(buffer, size_t(n));
      }
      return got.size() >= count;
    });
    return got;
  }
  // Runs the machine's idle point until `done` holds; false when it still does not after a
  // few seconds.
  template <class Done>
  static bool IdleUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      pc::Idle();
    }
    return true;
  }

  int caller_ = -1;
};

}  // namespace dos::testing
