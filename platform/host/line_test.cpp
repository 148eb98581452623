// The line transports with real peers, driven through the UART's registers.
#include "platform/host/line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/host/wire_lines.h"
#include "platform/pc/bda.h"

namespace host {
namespace {

using namespace pc::uart;
using Bytes = std::string;

// A literal with its NULs.
template <size_t N>
Bytes B(const char (&text)[N]) {
  return Bytes(text, N - 1);
}

constexpr uint16_t kCom1 = 0x3F8;

// Reads from a peer descriptor until `count` bytes or the end of the stream.
Bytes PeerRead(int fd, size_t count, int ms = 5000) {
  Bytes got;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (got.size() < count && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[65536];
    ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - got.size()));
    if (n <= 0) break;
    got.append(buffer, size_t(n));
  }
  return got;
}

// A machine with COM ports wired as the test says; the registers are reached through it.
class LineTest : public ::testing::Test {
 protected:
  LineTest() : scope_(machine_) {}
  ~LineTest() override { UnwireLines(); }

  bool Wire(int n, LineWiring line) {
    wiring_.com[size_t(n - 1)] = line;
    return WireLines(machine_, wiring_, wireError_);
  }
  static LineWiring Fd(int fd, bool telnet = false) {
    LineWiring w;
    w.kind = LineWiring::Kind::kFd;
    w.fd = fd;
    w.telnet = telnet;
    return w;
  }

  uint8_t Reg(uint8_t offset, uint16_t base = kCom1) { return pc::In8(uint16_t(base + offset)); }
  void Set(uint8_t offset, uint8_t value, uint16_t base = kCom1) {
    pc::Out8(uint16_t(base + offset), value);
  }

  // Runs the machine's idle point until cond holds or a few seconds have gone.
  template <typename Cond>
  bool IdleUntil(Cond cond, int ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
      if (std::chrono::steady_clock::now() > end) return false;
      pc::Idle();
    }
    return true;
  }
  // A polled reader: every character the UART receives until `count` have come.
  Bytes ReadChars(size_t count, uint8_t* errors = nullptr) {
    Bytes got;
    IdleUntil([&] {
      for (uint8_t lsr; (lsr = Reg(kLsr)) & kLsrDr;) {
        if (errors) *errors |= lsr;
        got += char(Reg(kRbr));
      }
      return got.size() >= count;
    });
    return got;
  }
  // A polled writer: waits for THRE, writes THR.
  void WriteChars(const Bytes& text) {
    for (char c : text) {
      ASSERT_TRUE(IdleUntil([&] { return (Reg(kLsr) & kLsrThre) != 0; }));
      Set(kThr, uint8_t(c));
    }
  }
  bool CarrierUp() { return Reg(kMsr) & kMsrDcd; }
  // What the peer receives while the machine keeps running.
  Bytes Collect(int fd, size_t count, int ms = 5000) {
    Bytes got;
    std::atomic<bool> done = false;
    std::thread reader([&] {
      got = PeerRead(fd, count, ms);
      done = true;
    });
    IdleUntil([&] { return done.load(); }, ms + 1000);
    reader.join();
    return got;
  }

  pc::Machine machine_;
  pc::MachineScope scope_;
  Wiring wiring_;
  std::string wireError_;  // why the last Wire failed
};

void PeerWrite(int fd, const Bytes& data) {
  ASSERT_EQ(write(fd, data.data(), data.size()), ssize_t(data.size()));
}

bool PeerSeesEnd(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 3000) <= 0) return false;
  char c;
  return read(fd, &c, 1) <= 0;
}

int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

int ConnectLoopback(int port) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
    close(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

TEST_F(LineTest, SocketPairCarriesBothWaysAndCarrierFallsAfterTheLastByte) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  int bbsCopy = dup(sv[0]);  // the BBS keeps the call's socket, and wants it back unchanged
  ASSERT_TRUE(Wire(1, Fd(sv[0])));
  EXPECT_EQ(fcntl(bbsCopy, F_GETFL) & O_NONBLOCK, 0);
  close(bbsCopy);
  EXPECT_EQ(Reg(kMsr) & 0xF0, kMsrCts | kMsrDsr | kMsrDcd);
  PeerWrite(sv[1], "hello\xFF");
  EXPECT_EQ(ReadChars(6), "hello\xFF");
  WriteChars(B("world\0\xFF"));
  EXPECT_EQ(Collect(sv[1], 7), B("world\0\xFF"));
  // What the caller sent before going is still received; then the carrier drops.
  PeerWrite(sv[1], "bye");
  close(sv[1]);
  ASSERT_TRUE(IdleUntil([&] { return (Reg(kLsr) & kLsrDr) != 0; }));
  EXPECT_TRUE(CarrierUp());
  EXPECT_EQ(ReadChars(3), "bye");
  uint8_t msr = 0;
  ASSERT_TRUE(IdleUntil([&] { return !((msr = Reg(kMsr)) & kMsrDcd); }));
  EXPECT_EQ(msr, kMsrDcts | kMsrDdsr | kMsrDdcd);
  WriteChars("into the void");  // no carrier: the transmitter keeps going, bytes go nowhere
}

TEST_F(LineTest, OutputStillGoesOutAfterTheInputHasEnded) {
  // Two pipes, as a BBS may start a door on stdin and stdout: the input ending means the
  // caller has gone, but what the door writes until it notices still reaches the reader.
  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_NONBLOCK), 0);
  ASSERT_EQ(pipe2(out, O_NONBLOCK), 0);
  Line line(in[0], out[1], true, Line::Protocol::kRaw);
  pc::Uart16550 uart(kCom1);
  uart.AttachLine(&line);
  uart.Preset(1, 0x03, kMcrDtr | kMcrRts);
  machine_.MapPorts(kCom1, 8, &uart);
  machine_.AddIdleSource(&line);
  machine_.AddIdleSource(&uart);
  PeerWrite(in[1], "ab");
  close(in[1]);
  EXPECT_EQ(ReadChars(2), "ab");
  EXPECT_TRUE(IdleUntil([&] { return !CarrierUp(); }));
  WriteChars("AB");
  EXPECT_EQ(Collect(out[0], 2), "AB");
  close(out[0]);  // now the reader has gone too: output is dropped, nothing blocks
  WriteChars(Bytes(100'000, 'x'));
  machine_.RemoveIdleSource(&uart);
  machine_.RemoveIdleSource(&line);
  machine_.UnmapPorts(&uart);
}

TEST_F(LineTest, DtrDropHangsUpAndTheLineStaysWithoutCarrier) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  ASSERT_TRUE(Wire(1, Fd(sv[0])));
  Set(kMcr, kMcrDtr | kMcrRts | kMcrOut2);  // as the host left it, with the interrupt gate
  EXPECT_TRUE(CarrierUp());
  Set(kMcr, kMcrRts | kMcrOut2);
  EXPECT_TRUE(PeerSeesEnd(sv[1]));
  EXPECT_EQ(Reg(kMsr), kMsrDdcd | kMsrDcts | kMsrDdsr);
  Set(kMcr, kMcrDtr | kMcrRts | kMcrOut2);
  EXPECT_FALSE(CarrierUp());
  EXPECT_TRUE(LineOf(1)->hungUp());
  close(sv[1]);
}

TEST_F(LineTest, NothingIsLostWhenEitherSideFallsBehind) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  LineWiring binary = Fd(sv[0]);
  binary.rawKeys = true;  // the pattern's bytes as sent, none taken for a key
  ASSERT_TRUE(Wire(1, binary));
  Bytes pattern;
  for (int i = 0; i < 400'000; ++i) pattern += char((i * 7 + i / 256) & 0xFF);
  // Output: the peer does not read. Once the line holds a few KiB it holds CTS off, and a
  // writer that waits for CTS, as a driver with flow control does, stops there.
  auto clearToSend = [&] { return (Reg(kLsr) & kLsrThre) && (Reg(kMsr) & kMsrCts); };
  size_t written = 0;
  while (written < pattern.size()) {
    if (!IdleUntil(clearToSend, 300)) break;
    Set(kThr, uint8_t(pattern[written++]));
  }
  EXPECT_LE(written, 2 * Line::kTxFullMark) << "CTS never went off";
  EXPECT_TRUE(Reg(kLsr) & kLsrThre);  // the holding register empties all the same
  std::atomic<bool> done = false;
  std::thread reader([&] {
    EXPECT_EQ(PeerRead(sv[1], pattern.size()), pattern);
    done = true;
  });
  for (; written < pattern.size(); ++written) {
    ASSERT_TRUE(IdleUntil(clearToSend));
    Set(kThr, uint8_t(pattern[written]));
  }
  IdleUntil([&] { return done.load(); });
  reader.join();
  // Input: the peer floods while nobody reads; the line holds back, then delivers all of it
  // (at 115200 baud, the speed the host left the port at).
  Set(kFcr, 0xC1);  // FIFO on, trigger level 14
  Bytes flood = pattern.substr(0, 3 * Line::kRxLimit / 2);
  std::thread writer([&] { PeerWrite(sv[1], flood); });
  for (int i = 0; i < 20; ++i) pc::Idle();
  EXPECT_LE(LineOf(1)->RxWaiting(), Line::kRxLimit);
  uint8_t errors = 0;
  EXPECT_EQ(ReadChars(flood.size(), &errors), flood);
  EXPECT_EQ(errors & kLsrOe, 0);
  writer.join();
  close(sv[1]);
}

// A caller's keys in today's spellings reach the UART in the ones a BBS terminal sends,
// after telnet decoding; a lone ESC goes on once no more follows, and what the caller sent
// last before hanging up arrives whole. A raw line hands over the bytes as sent.
TEST_F(LineTest, CallersKeysAreRewrittenUnlessTheLineIsRaw) {
  for (bool raw : {false, true}) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    LineWiring w = Fd(sv[0], true);
    w.rawKeys = raw;
    ASSERT_TRUE(Wire(1, w));
    PeerWrite(sv[1], "\x1BOA\xFF\xFF\x7F\x1B[3~x\x1B");
    const Bytes keys = raw ? "\x1BOA\xFF\x7F\x1B[3~x\x1B" : "\x1B[A\xFF\x08\xD3x\x1B";
    EXPECT_EQ(ReadChars(keys.size()), keys) << (raw ? "raw" : "keys rewritten");
    PeerWrite(sv[1], "\x1B[");
    close(sv[1]);
    EXPECT_EQ(ReadChars(2), "\x1B[");
    EXPECT_TRUE(IdleUntil([&] { return !CarrierUp(); }));
    UnwireLines();
  }
}

TEST_F(LineTest, ListenTelnetNegotiatesEscapesAndStripsCommands) {
  int port = FreePort();
  int client = -1;
  std::thread caller([&] { client = ConnectLoopback(port); });
  LineWiring w;
  w.kind = LineWiring::Kind::kListen;
  w.host = "127.0.0.1";
  w.port = port;
  w.telnet = true;
  ASSERT_TRUE(Wire(1, w));  // returns once the caller is there
  caller.join();
  ASSERT_GE(client, 0);
  pc::Idle();
  const Bytes offer = B("\xFF\xFB\x00\xFF\xFD\x00\xFF\xFB\x01\xFF\xFB\x03");
  EXPECT_EQ(Collect(client, offer.size()), offer);
  // The peer agrees, sends data with an escaped FF, both end-of-line forms, a command and
  // a break; then refuses to send binary: NVT rules apply to what follows.
  PeerWrite(client, B("\xFF\xFD\x00\xFF\xFD\x01\xFF\xFD\x03"
                      "a\xFF\xFF"
                      "b\r\0c\r\nd\xFF\xF1\xFF\xF3"));
  uint8_t errors = 0;
  Bytes got = ReadChars(8, &errors);
  EXPECT_EQ(got, B("a\xFF"
                   "b\rc\rd\0"));
  EXPECT_EQ(errors & kLsrBi, kLsrBi);
  // Our FF goes out doubled.
  WriteChars("x\xFFy");
  EXPECT_EQ(Collect(client, 4), "x\xFF\xFFy");
  // Once the peer sends binary, CR LF is two characters.
  PeerWrite(client, B("\xFF\xFB\x00"
                      "e\r\n"));
  EXPECT_EQ(ReadChars(3), "e\r\n");
  close(client);
}

TEST_F(LineTest, InheritedTelnetSocketIsParsedButNotNegotiated) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  ASSERT_TRUE(Wire(1, Fd(sv[0], true)));
  PeerWrite(sv[1], B("\xFF\xF6z\r\0"));  // AYT: a command, stripped
  EXPECT_EQ(ReadChars(2), "z\r");
  WriteChars("\xFF");
  EXPECT_EQ(Collect(sv[1], 2, 300), "\xFF\xFF");  // nothing of ours came before it
  close(sv[1]);
}

TEST_F(LineTest, TelnetBreakKeepsItsPlaceInTheOutput) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  ASSERT_TRUE(Wire(1, Fd(sv[0], true)));
  WriteChars("a\xFF");
  Set(kLcr, 0x03 | kLcrBreak);
  Set(kLcr, 0x03);
  WriteChars("b");
  EXPECT_EQ(Collect(sv[1], 6),
            "a\xFF\xFF\xFF\xF3"
            "b");
  close(sv[1]);
}

TEST_F(LineTest, TcpConnectsOutToAListener) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  listen(listener, 1);
  LineWiring w;
  w.kind = LineWiring::Kind::kTcp;
  w.host = "127.0.0.1";
  w.port = ntohs(a.sin_port);
  ASSERT_TRUE(Wire(2, w));
  int peer = accept(listener, nullptr, nullptr);
  close(listener);
  for (char c : Bytes("out\xFF")) {  // COM2, raw: FF is not escaped
    ASSERT_TRUE(IdleUntil([&] { return (Reg(kLsr, 0x2F8) & kLsrThre) != 0; }));
    Set(kThr, uint8_t(c), 0x2F8);
  }
  EXPECT_EQ(Collect(peer, 4), "out\xFF");
  close(peer);
}

TEST_F(LineTest, PacedLineSendsNoFasterThanTheProgrammedSpeed) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  LineWiring w = Fd(sv[0]);
  w.pace = true;
  ASSERT_TRUE(Wire(1, w));
  Set(kLcr, kLcrDlab);
  Set(kDll, 6);  // 19200: 1920 characters a second
  Set(kDlm, 0);
  Set(kLcr, 0x03);
  auto start = std::chrono::steady_clock::now();
  WriteChars(Bytes(192, 'p'));
  EXPECT_EQ(Collect(sv[1], 192).size(), 192u);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(95));
  EXPECT_LT(took, std::chrono::milliseconds(400));
  close(sv[1]);
}

TEST_F(LineTest, PtyWaitsForItsCallerAndTheCallEndsWhenTheCallerCloses) {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("line_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string link = (dir / "com1").string();
  // Another process opens the pty once it is there, sends, answers what it reads, and closes.
  pid_t child = fork();
  if (child == 0) {
    while (!std::filesystem::is_symlink(link)) usleep(10'000);
    int fd = open(link.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) _exit(3);
    if (write(fd, "ping\xFF", 5) != 5) _exit(4);
    char buf[4];
    size_t got = 0;
    while (got < 4) {
      ssize_t n = read(fd, buf + got, 4 - got);
      if (n <= 0) _exit(5);
      got += size_t(n);
    }
    _exit(std::string(buf, 4) == "pong" ? 0 : 6);
  }
  LineWiring w;
  w.kind = LineWiring::Kind::kPty;
  w.path = link;
  ASSERT_TRUE(Wire(1, w));  // returns once the caller is there
  EXPECT_TRUE(CarrierUp());
  EXPECT_EQ(ReadChars(5), "ping\xFF");
  WriteChars("pong");
  int status = 0;
  ASSERT_TRUE(IdleUntil([&] { return waitpid(child, &status, WNOHANG) == child; }));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(IdleUntil([&] { return !CarrierUp(); }));
  // Whoever opens the pty next is not given the call.
  int next = open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(next, 0);
  PeerWrite(next, "late");
  WriteChars("for the caller only");
  EXPECT_FALSE(IdleUntil([&] { return CarrierUp() || (Reg(kLsr) & kLsrDr); }, 300));
  EXPECT_EQ(PeerRead(next, 1, 300), "");
  close(next);
  UnwireLines();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
  std::filesystem::remove_all(dir);
}

TEST_F(LineTest, TtyTakesTheUartSettingsAndPassesBytes) {
  int master, slave;
  char name[64];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  LineWiring w;
  w.kind = LineWiring::Kind::kTty;
  w.path = name;
  ASSERT_TRUE(Wire(1, w));
  Set(kLcr, kLcrDlab);
  Set(kDll, 12);  // 9600
  Set(kDlm, 0);
  Set(kLcr, 0x07);  // 8N2 (a pty keeps 8 bits without parity whatever it is told)
  termios t;
  ASSERT_EQ(tcgetattr(slave, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), tcflag_t(CS8 | CSTOPB));
  EXPECT_TRUE(t.c_cflag & CLOCAL);
  EXPECT_FALSE(t.c_lflag & (ECHO | ICANON));
  PeerWrite(master, "tty\xFF");  // the device marks FF as FF FF; it arrives as one FF
  EXPECT_EQ(ReadChars(4), "tty\xFF");
  WriteChars("back");
  EXPECT_EQ(Collect(master, 4), "back");
  close(slave);
  close(master);
}

TEST_F(LineTest, ComPortsSitAtTheirAddressesAndShareIrqLines) {
  int a[2], b[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, a), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, b), 0);
  wiring_.com[1] = Fd(a[0]);
  ASSERT_TRUE(Wire(4, Fd(b[0])));
  EXPECT_EQ(pc::Peek16(pc::bda::kSeg, pc::bda::kComBase + 0), 0);
  EXPECT_EQ(pc::Peek16(pc::bda::kSeg, pc::bda::kComBase + 2), 0x2F8);
  EXPECT_EQ(pc::Peek16(pc::bda::kSeg, pc::bda::kComBase + 4), 0);
  EXPECT_EQ(pc::Peek16(pc::bda::kSeg, pc::bda::kComBase + 6), 0x2E8);
  EXPECT_EQ((pc::Peek16(pc::bda::kSeg, pc::bda::kEquipment) >> 9) & 7, 2);
  EXPECT_EQ(Reg(kLsr, 0x3F8), 0xFF);  // COM1 not wired: an empty bus
  EXPECT_EQ(UartOf(1), nullptr);
  EXPECT_EQ(UartOf(2)->base(), 0x2F8);
  // As the host left them: 115200 8N1, DTR and RTS on.
  EXPECT_EQ(Reg(kLcr, 0x2E8), 0x03);
  EXPECT_EQ(Reg(kMcr, 0x2E8), kMcrDtr | kMcrRts);
  for (uint16_t base : {0x2F8, 0x2E8}) {
    Set(kMcr, kMcrDtr | kMcrRts | kMcrOut2, base);
    Set(kIer, kIerRxData, base);
  }
  PeerWrite(b[1], "4");
  ASSERT_TRUE(IdleUntil([&] { return UartOf(4)->irqOutput(); }));
  EXPECT_EQ(machine_.Pics().primary.irr & 0x08, 0x08);
  PeerWrite(a[1], "2");
  ASSERT_TRUE(IdleUntil([&] { return UartOf(2)->irqOutput(); }));
  // COM4 goes low and high again while COM2 holds the line: no new edge reaches the PIC.
  machine_.Pics().primary.irr = 0;
  Reg(kRbr, 0x2E8);
  EXPECT_FALSE(UartOf(4)->irqOutput());
  PeerWrite(b[1], "4");
  ASSERT_TRUE(IdleUntil([&] { return UartOf(4)->irqOutput(); }));
  EXPECT_EQ(machine_.Pics().primary.irr & 0x08, 0);
  Reg(kRbr, 0x2E8);
  Reg(kRbr, 0x2F8);
  PeerWrite(b[1], "4");
  ASSERT_TRUE(IdleUntil([&] { return UartOf(4)->irqOutput(); }));
  EXPECT_EQ(machine_.Pics().primary.irr & 0x08, 0x08);
  close(a[1]);
  close(b[1]);
}

TEST_F(LineTest, LinesThatCannotBeSetUpAreRefusedByName) {
  int busy = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(busy, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(busy, reinterpret_cast<sockaddr*>(&a), &len);
  listen(busy, 1);
  auto net = [](LineWiring::Kind kind, int port) {
    LineWiring w;
    w.kind = kind;
    w.host = "127.0.0.1";
    w.port = port;
    return w;
  };
  auto tty = [](const char* path) {
    LineWiring w;
    w.kind = LineWiring::Kind::kTty;
    w.path = path;
    return w;
  };
  struct Case {
    int port;
    LineWiring wiring;
    const char* message;
  } cases[] = {
      {2, tty("/nonexistent/ttyS9"), "DELKOR_COM2: /nonexistent/ttyS9: No such file"},
      {1, tty("/dev/null"), "DELKOR_COM1: /dev/null: not a serial device"},
      {3, Fd(987), "DELKOR_COM3: descriptor 987: Bad file"},
      {1, net(LineWiring::Kind::kListen, ntohs(a.sin_port)), "DELKOR_COM1: cannot listen on"},
      {5, net(LineWiring::Kind::kTcp, FreePort()), "DELKOR_COM5: cannot connect to 127.0.0.1:"},
  };
  for (const Case& c : cases) {
    wiring_ = Wiring();
    EXPECT_FALSE(Wire(c.port, c.wiring)) << c.message;
    EXPECT_NE(wireError_.find(c.message), std::string::npos) << wireError_;
    EXPECT_EQ(wireError_.find('\n'), std::string::npos) << wireError_;
    EXPECT_EQ(UartOf(c.port), nullptr);
  }
  close(busy);
}

}  // namespace
}  // namespace host
