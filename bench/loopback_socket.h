// Loopback TCP plumbing shared by the serial benchmarks: a connected socket pair and a
// reader thread that counts what arrives.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace bench {

// A connected pair of loopback TCP sockets: [0] the writing end, [1] the reader's.
struct TcpPair {
  int fd[2] = {-1, -1};
  explicit TcpPair(bool noDelay = true) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    fd[0] = socket(AF_INET, SOCK_STREAM, 0);
    connect(fd[0], reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fd[1] = accept(listener, nullptr, nullptr);
    close(listener);
    int on = noDelay ? 1 : 0;
    setsockopt(fd[0], IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  ~TcpPair() {
    for (int f : fd) {
      if (f >= 0) close(f);
    }
  }
};

// Counts what arrives on a socket until `want` bytes have come.
class Reader {
 public:
  Reader(int fd, size_t want)
      : thread_([this, fd, want] {
          std::vector<char> buffer(65536);
          while (got_ < want) {
            ssize_t n = read(fd, buffer.data(), buffer.size());
            if (n <= 0) break;
            got_ += size_t(n);
          }
        }) {}
  ~Reader() { thread_.join(); }
  size_t got() const { return got_; }

 private:
  std::atomic<size_t> got_{0};
  std::thread thread_;
};

}  // namespace bench
