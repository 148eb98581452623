// The console on a Unix socket: at most one `delkor-console` attached, any number of others
// greeted and told who is there. Nothing here waits for a client.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/host/console.h"
#include "platform/host/console_link.h"
#include "platform/host/console_protocol.h"
#include "platform/host/console_pty.h"
#include "platform/host/cp437.h"
#include "platform/pc/machine.h"

namespace host {

namespace {

constexpr size_t kMaxGreeted = 8;  // connections greeted that have not attached or left yet
constexpr int kBacklog = 8;

ConsoleGreeting callDescription;

bool SendLine(int fd, const std::string& line) {
  return send(fd, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL) == ssize_t(line.size());
}

// Reads some of what is there, at most kKeyBytesPerService; false when the other side has
// closed or failed.
bool ReadSome(int fd, FrameReader& reader) {
  char bytes[kKeyBytesPerService];
  ssize_t n = read(fd, bytes, sizeof bytes);
  if (n > 0) reader.Feed({bytes, size_t(n)});
  return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
}

bool AddressOf(const std::string& path, sockaddr_un& address, std::string& why) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    why = "the path is longer than a socket's " + std::to_string(sizeof address.sun_path - 1) +
          " bytes";
    return false;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// Whether a door answers at the socket; errno tells why not.
bool Answers(const sockaddr_un& address) {
  int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  int result = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  int error = errno;
  close(probe);
  errno = error;
  return result == 0 || error == EAGAIN;  // EAGAIN: its queue of connections is full
}

// Makes room at the path: nothing there, or a socket nobody serves (its door crashed).
bool ClearPath(const std::string& path, const sockaddr_un& address, std::string& why) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return true;
  if (!S_ISSOCK(st.st_mode)) {
    why = "something other than a socket is there";
    return false;
  }
  if (Answers(address)) {
    why = "another door serves its console there";
    return false;
  }
  if (errno != ECONNREFUSED) {
    why = std::strerror(errno);
    return false;
  }
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    why = std::string("the old socket cannot be removed (") + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

class SocketLink : public ConsoleLink {
 public:
  SocketLink(int listener, std::string path, ino_t inode)
      : listener_(listener), path_(std::move(path)), inode_(inode), bridge_(*this) {}

  ConsoleTerminal* Attached() override { return client_.terminal.get(); }

  void PreparePoll(std::vector<pollfd>& fds) override {
    fds.push_back({listener_, POLLIN, 0});
    for (const Peer& peer : greeted_) fds.push_back({peer.fd, POLLIN, 0});
    if (ConsoleTerminal* terminal = Attached()) {
      fds.push_back({terminal->Fd(), short(POLLIN | (terminal->Sending() ? POLLOUT : 0)), 0});
    }
  }

  void Service(std::span<const pollfd> fds, int64_t nowUs) override {
    bool incoming = false;
    for (const pollfd& entry : fds) {
      if (!entry.revents) continue;
      if (entry.fd == listener_) {
        incoming = true;
      } else if (Attached() && entry.fd == Attached()->Fd()) {
        ServeClient(entry.revents, nowUs);
      } else {
        ServeGreeted(entry.fd, nowUs);
      }
    }
    CloseLingering(nowUs);
    if (incoming) Accept(nowUs);
  }

  // The child gets a pty of the attached terminal's size, carried to and from it while the
  // child runs.
  bool StandAside(std::string& device) override {
    if (!Attached()) return false;
    pty_ = std::make_unique<ChildPty>();
    if (!pty_->Open(client_.rows, client_.columns)) {
      pty_.reset();
      return false;
    }
    device = pty_->Device();
    pc::M().AddIdleSource(&bridge_);
    return true;
  }

  // The next picture is drawn whole, over whatever the child left.
  void TakeBack() override {
    pc::M().RemoveIdleSource(&bridge_);
    pty_.reset();
    if (ConsoleTerminal* terminal = Attached()) terminal->Repaint();
  }

  void Close() override {
    if (ConsoleTerminal* terminal = Attached()) {
      terminal->SayFarewell();
      terminal->WritePending();
      Detach();
    }
    for (const Peer& peer : greeted_) close(peer.fd);
    greeted_.clear();
    close(listener_);
    // Only our own socket: a path replaced meanwhile belongs to someone else.
    struct stat st;
    if (lstat(path_.c_str(), &st) == 0 && st.st_ino == inode_) unlink(path_.c_str());
  }

 private:
  struct Peer {
    int fd = -1;
    int64_t cameUs = 0;
    FrameReader reader;
  };
  struct Client {
    FrameReader reader;
    std::unique_ptr<ConsoleTerminal> terminal;
    int rows = 25, columns = 80;
  };

  // Serves the socket while a child has the console, and carries what the child writes to
  // the attached terminal once it has taken what it was sent (nobody attached: it is dropped).
  class Bridge : public pc::IdleSource {
   public:
    explicit Bridge(SocketLink& link) : link_(link) {}
    void PreparePoll(std::vector<pollfd>& fds, int64_t&) override {
      link_.PreparePoll(fds);
      ConsoleTerminal* terminal = link_.Attached();
      fds.push_back({terminal && terminal->Sending() ? -1 : link_.pty_->Fd(), POLLIN, 0});
    }
    void Service(std::span<const pollfd> fds) override {
      link_.Service(fds.first(fds.size() - 1), pc::RealUs());
      if (fds.back().revents) link_.CarryOutput();
    }

   private:
    SocketLink& link_;
  };

  void CarryOutput() {
    std::string output = pty_->Read();
    ConsoleTerminal* terminal = Attached();
    if (!terminal || output.empty()) return;
    terminal->Pass(output);
    if (!terminal->WritePending()) Detach();
  }

  void Accept(int64_t nowUs) {
    int fd;
    while ((fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
      ConsoleGreeting greeting = callDescription;
      greeting.attached = Attached() != nullptr;
      if (greeted_.size() >= kMaxGreeted || !SendLine(fd, GreetingLine(greeting))) {
        close(fd);
        continue;
      }
      greeted_.push_back({fd, nowUs, {}});
    }
  }

  // A connection that has not attached in its time goes, and makes room for one that will.
  void CloseLingering(int64_t nowUs) {
    std::erase_if(greeted_, [&](const Peer& peer) {
      if (nowUs - peer.cameUs < kAttachWaitUs) return false;
      close(peer.fd);
      return true;
    });
  }

  // A connection greeted: it may attach, or go.
  void ServeGreeted(int fd, int64_t nowUs) {
    auto peer =
        std::find_if(greeted_.begin(), greeted_.end(), [&](const Peer& p) { return p.fd == fd; });
    if (peer == greeted_.end()) return;
    bool open = ReadSome(fd, peer->reader);
    ConsoleFrame frame;
    if (peer->reader.Next(frame)) {
      int rows, columns;
      std::string_view term;
      bool attach = frame.type == kAttachFrame && ParseSize(frame.payload, rows, columns, term);
      if (attach && !Attached() && SendLine(fd, "ok\n")) {
        client_.reader = std::move(peer->reader);
        client_.terminal = std::make_unique<ConsoleTerminal>(fd, term);
        client_.terminal->SetSize(rows, columns);
        client_.rows = rows;
        client_.columns = columns;
        greeted_.erase(peer);
        TakeFrames(nowUs);
        return;
      }
      if (attach) SendLine(fd, "busy\n");
      open = false;  // anything else first is not our client
    }
    if (!open) {
      close(fd);
      greeted_.erase(peer);
    }
  }

  void ServeClient(short revents, int64_t nowUs) {
    bool open = !(revents & (POLLERR | POLLNVAL));
    if (open && (revents & (POLLIN | POLLHUP))) open = ReadSome(Attached()->Fd(), client_.reader);
    TakeFrames(nowUs);
    if (open && (revents & POLLOUT)) open = Attached()->WritePending();
    if (!open) Detach();
  }

  void TakeFrames(int64_t nowUs) {
    ConsoleFrame frame;
    while (client_.reader.Next(frame)) {
      int rows, columns;
      std::string_view rest;
      if (frame.type == kKeysFrame && pty_) {
        pty_->Write(frame.payload);
      } else if (frame.type == kKeysFrame) {
        Attached()->Feed(frame.payload, nowUs);
      } else if (frame.type == kSizeFrame && ParseSize(frame.payload, rows, columns, rest)) {
        Attached()->SetSize(rows, columns);
        client_.rows = rows;
        client_.columns = columns;
        if (pty_) pty_->Resize(rows, columns);
      }
    }
  }

  // The sysop has left; the call goes on. A child that had his terminal has lost it, as
  // with a terminal closed: it sees the end of its input, so the door never waits for a
  // sysop who is gone.
  void Detach() {
    close(client_.terminal->Fd());
    client_ = Client{};
    if (pty_) pty_->HangUp();
  }

  int listener_;
  std::string path_;
  ino_t inode_;
  std::vector<Peer> greeted_;
  Client client_;
  std::unique_ptr<ChildPty> pty_;  // while a child has the console
  Bridge bridge_;
};

}  // namespace

void DescribeConsoleCall(int node, std::string_view callerCp437) {
  callDescription.node = std::to_string(node);
  callDescription.caller.clear();
  for (char c : callerCp437) callDescription.caller += Utf8Of(uint8_t(c));
}

std::unique_ptr<ConsoleLink> ServeConsoleSocket(const std::string& path, std::string& why) {
  sockaddr_un address;
  if (!AddressOf(path, address, why) || !ClearPath(path, address, why)) return nullptr;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    why = std::strerror(errno);
    return nullptr;
  }
  // Only the door's own user (and root) may watch the call and type at it.
  mode_t mask = umask(0177);
  int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  int error = errno;
  umask(mask);
  struct stat st;
  if (bound != 0 || listen(fd, kBacklog) != 0 || stat(path.c_str(), &st) != 0) {
    why = std::strerror(bound != 0 ? error : errno);
    if (bound == 0) unlink(path.c_str());
    close(fd);
    return nullptr;
  }
  return std::make_unique<SocketLink>(fd, path, st.st_ino);
}

}  // namespace host
