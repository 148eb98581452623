#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "platform/host/console_link.h"
#include "platform/host/console_protocol.h"

namespace host {
namespace {

TEST(ConsoleProtocol, FramesComeOutWholeHoweverTheBytesArrive) {
  std::string keys(300, 'k');  // more than one frame holds
  keys[299] = '\x1B';
  std::string stream;
  AppendFrame(kAttachFrame, "25 80 xterm", stream);
  AppendFrame(kKeysFrame, keys, stream);
  AppendFrame(kSizeFrame, "50 132", stream);
  FrameReader reader;
  std::string typed, types;
  ConsoleFrame frame;
  for (char byte : stream) {  // one byte at a time
    reader.Feed({&byte, 1});
    while (reader.Next(frame)) {
      types += frame.type;
      if (frame.type == kKeysFrame) typed += frame.payload;
    }
  }
  EXPECT_EQ(types, "AKKS");
  EXPECT_EQ(typed, keys);
}

TEST(ConsoleProtocol, GreetingAndSizes) {
  ConsoleGreeting sent{"3", "J\xC3\x96RG\tTAB", true}, got;
  std::string line = GreetingLine(sent);
  ASSERT_EQ(line.back(), '\n');
  line.pop_back();
  // A field this side does not know is passed over.
  ASSERT_TRUE(ParseGreeting(line + "\tcolour=yes", got)) << line;
  EXPECT_EQ(got.node, "3");
  EXPECT_EQ(got.caller, "J\xC3\x96RG TAB");
  EXPECT_TRUE(got.attached);
  EXPECT_FALSE(ParseGreeting("SSH-2.0-OpenSSH", got));

  struct Case {
    const char* payload;
    bool ok;
    int rows, columns;
    const char* rest;
  } cases[] = {{"25 80 xterm-256color", true, 25, 80, "xterm-256color"},
               {"50 132", true, 50, 132, ""},
               {"25 80 ", true, 25, 80, ""},
               {"0 80 xterm", false, 0, 0, ""},
               {"25 x80", false, 0, 0, ""},
               {"25", false, 0, 0, ""}};
  for (const Case& c : cases) {
    int rows = 0, columns = 0;
    std::string_view rest;
    ASSERT_EQ(ParseSize(c.payload, rows, columns, rest), c.ok) << c.payload;
    if (!c.ok) continue;
    EXPECT_EQ(rows, c.rows) << c.payload;
    EXPECT_EQ(columns, c.columns) << c.payload;
    EXPECT_EQ(rest, c.rest) << c.payload;
  }
}

// A console socket in a directory of its own, and clients that talk to it.
class ConsoleSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/delkor-console-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/node1.sock";
  }
  void TearDown() override {
    if (link_) link_->Close();
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }

  void Serve() {
    std::string why;
    link_ = ServeConsoleSocket(path_, why);
    ASSERT_TRUE(link_) << why;
  }

  // One round of the idle point at real time now_, without waiting.
  void Pump() {
    std::vector<pollfd> fds;
    link_->PreparePoll(fds);
    poll(fds.data(), fds.size(), 0);
    link_->Service(fds, now_);
  }

  int Connect() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path_.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
  }

  // What the door has sent the client so far.
  std::string Received(int fd) {
    std::string got;
    Pump();
    char bytes[65536];
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      ssize_t n = read(fd, bytes, sizeof bytes);
      if (n <= 0) break;
      got.append(bytes, size_t(n));
    }
    return got;
  }

  void Send(int fd, char type, std::string_view payload) {
    std::string frames;
    AppendFrame(type, payload, frames);
    ASSERT_EQ(write(fd, frames.data(), frames.size()), ssize_t(frames.size()));
  }

  // Attaches a terminal on a new connection.
  int Attach() {
    int fd = Connect();
    Received(fd);
    Send(fd, kAttachFrame, "25 80 xterm");
    EXPECT_EQ(Received(fd), "ok\n");
    return fd;
  }

  // Whether the door has closed its end: the client reads the end of the stream.
  static bool ClosedByDoor(int fd) {
    char byte;
    return recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
  }

  std::string dir_, path_;
  std::unique_ptr<ConsoleLink> link_;
  int64_t now_ = 0;
};

TEST_F(ConsoleSocket, MadeForTheDoorsUserAloneAndRemovedAtTheEnd) {
  Serve();
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  link_->Close();
  link_.reset();
  EXPECT_NE(stat(path_.c_str(), &st), 0);
}

TEST_F(ConsoleSocket, AStaleSocketIsReplacedALiveOneOrAFileIsNot) {
  int stale = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path_.c_str());
  ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(stale);  // as a crashed door leaves it
  Serve();

  std::string why;
  EXPECT_FALSE(ServeConsoleSocket(path_, why));
  EXPECT_EQ(why, "another door serves its console there");
  std::string file = dir_ + "/plain";
  close(creat(file.c_str(), 0600));
  EXPECT_FALSE(ServeConsoleSocket(file, why));
  EXPECT_EQ(why, "something other than a socket is there");
  struct stat st;
  EXPECT_EQ(stat(file.c_str(), &st), 0) << "the file is left alone";
  unlink(file.c_str());
}

TEST_F(ConsoleSocket, OneTerminalAttachedAtATimeAndItsKeysDecoded) {
  Serve();
  int sysop = Connect();
  EXPECT_EQ(Received(sysop), "delkor-console 1\tnode=\tcaller=\tsysop=free\n");
  EXPECT_EQ(link_->Attached(), nullptr);
  Send(sysop, kAttachFrame, "25 80 xterm");
  EXPECT_EQ(Received(sysop), "ok\n");
  ConsoleTerminal* terminal = link_->Attached();
  ASSERT_NE(terminal, nullptr);

  Send(sysop, kKeysFrame, "a\x1B[A");
  Pump();
  std::deque<BiosKey> keys;
  terminal->DecodeKeys(keys, 0);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], (BiosKey{'a', 0x1E, 0}));
  EXPECT_EQ(keys[1], (BiosKey{0, 0x48, 0}));

  int other = Connect();
  EXPECT_EQ(Received(other), "delkor-console 1\tnode=\tcaller=\tsysop=attached\n");
  Send(other, kAttachFrame, "25 80 xterm");
  EXPECT_EQ(Received(other), "busy\n");
  EXPECT_EQ(link_->Attached(), terminal);
  close(other);

  close(sysop);  // the sysop leaves; the next one may attach
  Pump();
  EXPECT_EQ(link_->Attached(), nullptr);
  int again = Connect();
  Received(again);
  Send(again, kAttachFrame, "25 80 xterm");
  EXPECT_EQ(Received(again), "ok\n");
  EXPECT_NE(link_->Attached(), nullptr);
  close(again);
}

// A burst of keys is taken a piece at a time: a service reads a bounded part and leaves the
// rest in the socket, and the keys waiting for the program stay within their bound, the first
// ones kept, the rest dropped.
TEST_F(ConsoleSocket, ABurstOfKeysIsTakenAPieceAtATimeAndTheExcessDropped) {
  Serve();
  int sysop = Attach();
  ConsoleTerminal* terminal = link_->Attached();
  ASSERT_NE(terminal, nullptr);
  std::string letters(1 << 20, 0), frames;
  for (size_t i = 0; i < letters.size(); ++i) letters[i] = char('a' + i % 26);
  AppendFrame(kKeysFrame, letters, frames);
  size_t sent = 0;
  auto sendWhatFits = [&] {
    ssize_t n;
    while ((n = send(sysop, frames.data() + sent, frames.size() - sent, MSG_DONTWAIT)) > 0) {
      sent += size_t(n);
    }
  };
  sendWhatFits();
  ASSERT_GT(sent, 2 * kKeyBytesPerService);

  std::deque<BiosKey> keys;
  auto unread = [&] {
    int bytes = 0;
    EXPECT_EQ(ioctl(terminal->Fd(), FIONREAD, &bytes), 0);
    return size_t(bytes);
  };
  Pump();
  terminal->DecodeKeys(keys, now_);
  EXPECT_EQ(unread(), sent - kKeyBytesPerService) << "one service read more than its share";
  ASSERT_EQ(keys.size(), ConsoleTerminal::kTypeAhead);
  for (size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(keys[i].ch, 'a' + i % 26) << i;

  // The rest of the burst, as the socket takes it.
  for (size_t round = 0; (sent < frames.size() || unread() > 0) && round < sent; ++round) {
    sendWhatFits();
    Pump();
    terminal->DecodeKeys(keys, now_);
  }
  EXPECT_EQ(sent, frames.size());
  EXPECT_EQ(unread(), 0u);
  EXPECT_EQ(keys.size(), ConsoleTerminal::kTypeAhead);
  // Once the program has taken its keys, the next one typed gets through.
  keys.clear();
  Send(sysop, kKeysFrame, "!");
  Pump();
  terminal->DecodeKeys(keys, now_);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].ch, '!');
  close(sysop);
}

// Connections that never attach are closed after a while, so they cannot keep the sysop out
// for longer; an attached terminal stays however long it is there.
TEST_F(ConsoleSocket, ConnectionsThatNeverAttachAreClosedInTime) {
  Serve();
  std::vector<int> idle;
  for (int i = 0; i < 8; ++i) {
    idle.push_back(Connect());
    EXPECT_NE(Received(idle.back()), "");
  }
  int early = Connect();
  Pump();
  EXPECT_TRUE(ClosedByDoor(early)) << "more connections waiting than the door keeps";
  close(early);

  now_ = kAttachWaitUs - 1;
  Pump();
  for (int fd : idle) EXPECT_FALSE(ClosedByDoor(fd));
  now_ = kAttachWaitUs;
  Pump();
  for (int fd : idle) {
    EXPECT_TRUE(ClosedByDoor(fd));
    close(fd);
  }

  int sysop = Attach();
  EXPECT_NE(link_->Attached(), nullptr);
  now_ += 2 * kAttachWaitUs;
  Pump();
  EXPECT_NE(link_->Attached(), nullptr);
  EXPECT_FALSE(ClosedByDoor(sysop));
  close(sysop);
}

// A screen full of one letter.
ScreenImage Filled(char letter) {
  ScreenImage image;
  image.cells.fill(uint16_t(0x0700 | uint8_t(letter)));
  return image;
}

TEST_F(ConsoleSocket, ASysopWhoReadsNothingHoldsUpNothingAndGetsTheLatestPicture) {
  Serve();
  int sysop = Connect();
  int small = 4096;
  ASSERT_EQ(setsockopt(sysop, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
  Received(sysop);
  Send(sysop, kAttachFrame, "25 80 xterm");
  Received(sysop);
  ConsoleTerminal* terminal = link_->Attached();
  ASSERT_NE(terminal, nullptr);
  ASSERT_EQ(setsockopt(terminal->Fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);

  // Each picture changes every cell; the sysop's side takes none of them meanwhile. The
  // glyphs are none that a sequence the painter sends contains.
  constexpr std::string_view kOlder = "!#$%&()*+,-./", kNow = "@";
  for (int i = 0; i < 200; ++i) {
    terminal->Show(Filled(kOlder[size_t(i) % kOlder.size()]));
    EXPECT_TRUE(terminal->WritePending());
  }
  EXPECT_TRUE(terminal->Sending());
  // Once the sysop's side reads, the door catches up with one picture of the screen now.
  std::string got;
  for (int round = 0; round < 1000 && (terminal->Sending() || round < 2); ++round) {
    got += Received(sysop);
    terminal->Show(Filled(kNow[0]));
    terminal->WritePending();
  }
  got += Received(sysop);
  constexpr size_t kCells = 80 * 25;
  EXPECT_LT(got.size(), 8 * kCells) << "pictures the sysop could not take were queued";
  std::string last = got.substr(got.find_last_of(kOlder) + 1);
  EXPECT_EQ(std::count(last.begin(), last.end(), kNow[0]), ptrdiff_t(kCells))
      << "the last picture is of the screen now";
  close(sysop);
}

}  // namespace
}  // namespace host
