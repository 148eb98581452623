/*
 * Opens a door's console socket and returns the descriptor only once the first line from it has
 * parsed as a greeting. ConnectConsole makes the connection and gets that line through ReadLine;
 * SendAll is the writing side for a connected descriptor. On a failed connect or greeting the
 * descriptor is closed here, while a returned one is the caller's to close.
 */
#include "tools/delkor-console/console_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kGreetingWaitMs = 3000;  // a door answers at its next service point
constexpr size_t kMaxLine = 4096;

}  // namespace

bool ReadLine(int fd, int timeoutMs, std::string& line, std::string& rest) {
  std::string bytes;
  while (bytes.find('\n') == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    char chunk[1024];
    if (bytes.size() > kMaxLine || poll(&p, 1, timeoutMs) <= 0) return false;
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    bytes.append(chunk, size_t(n));
  }
  size_t end = bytes.find('\n');
  line = bytes.substr(0, end);
  rest = bytes.substr(end + 1);
  return true;
}

bool SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; without it SIGPIPE would
    // end the program.
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return true;
}

int ConnectConsole(const std::string& path, host::ConsoleGreeting& greeting, std::string& why,
                   bool& stale) {
  stale = false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must be strictly shorter than sun_path, so that the zeroed address keeps a NUL after
  // it.
  if (path.size() >= sizeof address.sun_path) {
    why = "the path is too long for a socket";
    return -1;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    stale = errno == ECONNREFUSED;
    why = stale ? "no door serves its console there any more" : std::strerror(errno);
    if (fd >= 0) close(fd);
    return -1;
  }
  std::string line, rest;
  if (!ReadLine(fd, kGreetingWaitMs, line, rest) || !host::ParseGreeting(line, greeting)) {
    why = "not the console of a door";
    close(fd);
    return -1;
  }
  return fd;
}
