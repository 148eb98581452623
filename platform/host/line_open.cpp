// Building a line from its DELKOR_COMn value: the socket forms here, the rest in line_*.cpp.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/line.h"
#include "platform/host/line_kinds.h"
#include "platform/pc/machine.h"

namespace host {

namespace {

std::string Where(const LineWiring& wiring) {
  std::string host =
      wiring.host.find(':') != std::string::npos ? "[" + wiring.host + "]" : wiring.host;
  return host + ":" + std::to_string(wiring.port);
}

std::string Fail(const std::string& name, const std::string& what, int err) {
  return name + ": " + what + ": " + std::strerror(err);
}

void Tune(int fd) {
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // we gather output ourselves
}

addrinfo* Resolve(const LineWiring& wiring, bool passive, std::string& why) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = passive ? AI_PASSIVE : 0;
  addrinfo* list = nullptr;
  std::string port = std::to_string(wiring.port);
  const char* host = wiring.host.empty() ? nullptr : wiring.host.c_str();
  int rc = getaddrinfo(host, port.c_str(), &hints, &list);
  if (rc != 0) {
    why = gai_strerror(rc);
    return nullptr;
  }
  return list;
}

// Accepts one caller on the address; the listening socket is closed again after.
int AcceptCaller(const std::string& name, const LineWiring& wiring, std::string& error) {
  std::string why;
  addrinfo* list = Resolve(wiring, true, why);
  if (!list) {
    error = name + ": cannot listen on " + Where(wiring) + ": " + why;
    return -1;
  }
  int listener = -1, err = 0;
  for (addrinfo* ai = list; ai && listener < 0; ai = ai->ai_next) {
    listener =
        socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (listener < 0) {
      err = errno;
      continue;
    }
    int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(listener, ai->ai_addr, ai->ai_addrlen) != 0 || listen(listener, 1) != 0) {
      err = errno;
      close(listener);
      listener = -1;
    }
  }
  freeaddrinfo(list);
  if (listener < 0) {
    error = Fail(name, "cannot listen on " + Where(wiring), err);
    return -1;
  }
  if (wiring.port == 0) {
    // An ephemeral port: say which one, or nobody could call.
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    char host[NI_MAXHOST], port[NI_MAXSERV];
    getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, port, sizeof port,
                NI_NUMERICHOST | NI_NUMERICSERV);
    std::fprintf(stderr, "%s: waiting for a caller on port %s\n", name.c_str(), port);
  }
  int fd;
  pollfd caller{listener, POLLIN, 0};
  for (;;) {
    fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0 || (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED)) break;
    WaitForCaller(std::span(&caller, 1), -1);
  }
  err = errno;
  close(listener);
  if (fd < 0) error = Fail(name, "cannot accept a caller on " + Where(wiring), err);
  return fd;
}

int ConnectOut(const std::string& name, const LineWiring& wiring, std::string& error) {
  std::string why;
  addrinfo* list = Resolve(wiring, false, why);
  if (!list) {
    error = name + ": cannot connect to " + Where(wiring) + ": " + why;
    return -1;
  }
  int fd = -1, err = 0;
  for (addrinfo* ai = list; ai && fd < 0; ai = ai->ai_next) {
    fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      err = errno;
      continue;
    }
    int rc;
    do {
      rc = connect(fd, ai->ai_addr, ai->ai_addrlen);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      err = errno;
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(list);
  if (fd < 0) error = Fail(name, "cannot connect to " + Where(wiring), err);
  return fd;
}

// Connects to the stream socket the host listens on at the path.
int ConnectUnix(const std::string& name, const std::string& path, std::string& error) {
  const std::string what = "cannot connect to " + path;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    error = Fail(name, what, ENAMETOOLONG);
    return -1;
  }
  path.copy(address.sun_path, path.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = Fail(name, what, errno);
    return -1;
  }
  int rc;
  do {
    rc = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    error = Fail(name, what, errno);
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void WaitForCaller(std::span<pollfd> fds, int64_t timeoutUs) {
  // Signals come in only while the wait sleeps, so none slips in between the look at them
  // and the sleep.
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  if (pc::HasMachine()) pc::Service();
  timespec ts{time_t(timeoutUs / 1'000'000), long(timeoutUs % 1'000'000) * 1000};
  ppoll(fds.data(), fds.size(), timeoutUs < 0 ? nullptr : &ts, &before);
  if (pc::HasMachine()) pc::Service();
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

int OwnDescriptor(int fd, int mode) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  if (S_ISSOCK(st.st_mode) || S_ISREG(st.st_mode)) return fcntl(fd, F_DUPFD_CLOEXEC, 3);
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  int own = open(path.c_str(), mode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (own >= 0) return own;
  return fcntl(fd, F_DUPFD_CLOEXEC, 3);  // reads and writes then follow poll as best they can
}

std::unique_ptr<Line> OpenLine(const std::string& name, const LineWiring& wiring,
                               std::string& error) {
  using Kind = LineWiring::Kind;
  Line::Protocol parseOnly = wiring.telnet ? Line::Protocol::kTelnet : Line::Protocol::kRaw;
  Line::Protocol negotiate =
      wiring.telnet ? Line::Protocol::kTelnetNegotiate : Line::Protocol::kRaw;
  switch (wiring.kind) {
    case Kind::kListen:
    case Kind::kTcp: {
      int fd = wiring.kind == Kind::kListen ? AcceptCaller(name, wiring, error)
                                            : ConnectOut(name, wiring, error);
      if (fd < 0) return nullptr;
      Tune(fd);
      return std::make_unique<Line>(fd, fd, true, negotiate);
    }
    case Kind::kUnix: {
      int fd = ConnectUnix(name, wiring.path, error);
      if (fd < 0) return nullptr;
      return std::make_unique<Line>(fd, fd, true, negotiate);
    }
    case Kind::kFd: {
      // The host handed the call over; it has negotiated whatever it wanted already. It
      // gets its socket back as it gave it: blocking or not, and open.
      int fd = OwnDescriptor(wiring.fd, O_RDWR);
      if (fd < 0) {
        error = Fail(name, "descriptor " + std::to_string(wiring.fd), errno);
        return nullptr;
      }
      close(wiring.fd);
      return std::make_unique<Line>(fd, fd, true, parseOnly);
    }
    case Kind::kStdio: {
      auto line = OpenStdioLine(parseOnly, error);
      if (!line) error = name + ": " + error;
      return line;
    }
    case Kind::kTty: {
      auto line = OpenTtyLine(wiring.path, error);
      if (!line) error = name + ": " + error;
      return line;
    }
    case Kind::kPty: {
      auto line = OpenPtyLine(name, wiring.path, error);
      if (!line) error = name + ": " + error;
      return line;
    }
    case Kind::kNone:
      break;
  }
  error = name + ": not wired";
  return nullptr;
}

}  // namespace host
