#include "platform/host/wiring.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/pc/clock.h"

namespace host {
namespace {

using Env = std::map<std::string, std::string>;

bool Parse(const Env& env, Wiring& out, std::string& error) {
  return ParseWiring(
      [&](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
      },
      out, error);
}

TEST(Wiring, NothingSetMeansDefaults) {
  Wiring w;
  std::string error;
  ASSERT_TRUE(Parse({}, w, error));
  for (auto& line : w.com) EXPECT_EQ(line.kind, LineWiring::Kind::kNone);
  EXPECT_EQ(w.console, Wiring::Console::kAuto);
  EXPECT_FALSE(w.virtualClock);
  EXPECT_EQ(w.localAnsi, Wiring::LocalAnsi::kKit);
  EXPECT_EQ(w.dosMajor, 6);
  EXPECT_EQ(w.dosMinor, 22);
}

TEST(Wiring, LineForms) {
  using Kind = LineWiring::Kind;
  struct Case {
    const char* value;
    Kind kind;
    const char* host;
    int port, fd;
    const char* path;
    bool telnet, pace, rawKeys;
  } cases[] = {
      {"listen:2323", Kind::kListen, "", 2323, -1, "", false, false, false},
      {"listen:127.0.0.1:0,telnet", Kind::kListen, "127.0.0.1", 0, -1, "", true, false, false},
      {"listen:[::1]:23,telnet,pace", Kind::kListen, "::1", 23, -1, "", true, true, false},
      {"tcp:bbs.example:2323", Kind::kTcp, "bbs.example", 2323, -1, "", false, false, false},
      {"unix:/run/node 1.sock", Kind::kUnix, "", 0, -1, "/run/node 1.sock", false, false, false},
      {"unix:door.sock,telnet,rawkeys", Kind::kUnix, "", 0, -1, "door.sock", true, false, true},
      {"fd:5,telnet", Kind::kFd, "", 0, 5, "", true, false, false},
      {"stdio", Kind::kStdio, "", 0, -1, "", false, false, false},
      {"tty:/dev/ttyS0,pace", Kind::kTty, "", 0, -1, "/dev/ttyS0", false, true, false},
      {"pty", Kind::kPty, "", 0, -1, "", false, false, false},
      {"pty:/tmp/node1", Kind::kPty, "", 0, -1, "/tmp/node1", false, false, false},
      {"fd:3,rawkeys,telnet", Kind::kFd, "", 0, 3, "", true, false, true},
  };
  for (auto& c : cases) {
    Wiring w;
    std::string error;
    ASSERT_TRUE(Parse({{"DELKOR_COM2", c.value}}, w, error)) << c.value << ": " << error;
    const LineWiring& line = w.com[1];
    EXPECT_EQ(line.kind, c.kind) << c.value;
    EXPECT_EQ(line.host, c.host) << c.value;
    EXPECT_EQ(line.port, c.port) << c.value;
    EXPECT_EQ(line.fd, c.fd) << c.value;
    EXPECT_EQ(line.path, c.path) << c.value;
    EXPECT_EQ(line.telnet, c.telnet) << c.value;
    EXPECT_EQ(line.pace, c.pace) << c.value;
    EXPECT_EQ(line.rawKeys, c.rawKeys) << c.value;
  }
}

TEST(Wiring, CallersCharset) {
  using Charset = LineWiring::Charset;
  const std::pair<const char*, Charset> cases[] = {
      {"fd:3,telnet", Charset::kCp437},
      {"fd:3,telnet,utf8", Charset::kUtf8},
      {"listen:2323,auto,telnet", Charset::kAuto},
      {"unix:/tmp/door.sock,utf8", Charset::kUtf8},
  };
  for (auto& [value, charset] : cases) {
    Wiring w;
    std::string error;
    ASSERT_TRUE(Parse({{"DELKOR_COM1", value}}, w, error)) << value << ": " << error;
    EXPECT_EQ(w.com[0].charset, charset) << value;
  }
}

TEST(Wiring, OtherVariables) {
  Wiring w;
  std::string error;
  ASSERT_TRUE(Parse({{"DELKOR_FOSSIL", "1"},
                     {"DELKOR_CONSOLE", "none"},
                     {"DELKOR_SCREEN_DUMP", "/tmp/screen.txt"},
                     {"DELKOR_LOCAL_ANSI", "vt"},
                     {"DELKOR_CLOCK", "2026-12-31T23:59:50,x60"},
                     {"DELKOR_DRIVES", "C=/,d=/tmp"},
                     {"DELKOR_EMS", "1024"},
                     {"DELKOR_DOSVER", "5.0"}},
                    w, error))
      << error;
  EXPECT_TRUE(w.fossil);
  EXPECT_EQ(w.console, Wiring::Console::kNone);
  EXPECT_EQ(w.screenDump, "/tmp/screen.txt");
  EXPECT_EQ(w.localAnsi, Wiring::LocalAnsi::kVt);
  EXPECT_TRUE(w.virtualClock);
  EXPECT_EQ(w.clockRate, 60.0);
  int64_t expected;
  ASSERT_TRUE(pc::MakeLocalUs(2026, 12, 31, 23, 59, 50, expected));
  EXPECT_EQ(w.clockStartLocalUs, expected);
  ASSERT_EQ(w.drives.size(), 2u);
  EXPECT_EQ(w.drives[1], (std::pair<char, std::string>{'D', "/tmp"}));
  EXPECT_EQ(w.emsKb, 1024);
  EXPECT_EQ(w.xmsKb, -1);
  EXPECT_EQ(w.dosMajor, 5);
  EXPECT_EQ(w.dosMinor, 0);
}

TEST(Wiring, ConsoleOnASocket) {
  Wiring w;
  std::string error;
  ASSERT_TRUE(Parse({{"DELKOR_CONSOLE", "socket:/run/bbs/node 2:a"}}, w, error)) << error;
  EXPECT_EQ(w.console, Wiring::Console::kSocket);
  EXPECT_EQ(w.consoleSocket, "/run/bbs/node 2:a");
}

TEST(Wiring, BadValuesAreRefusedNamingTheVariable) {
  struct Case {
    const char* name;
    const char* value;
  } cases[] = {
      {"DELKOR_COM1", "listen:"},
      {"DELKOR_COM1", "listen:70000"},
      {"DELKOR_COM3", "tcp:2323"},
      {"DELKOR_COM4", "unix:"},
      {"DELKOR_COM4", "unix:/tmp/door.sock,binary"},
      {"DELKOR_COM1", "fd:x"},
      {"DELKOR_COM8", "stdio,fast"},
      {"DELKOR_COM1", "tty:"},
      {"DELKOR_COM1", "serial:/dev/x"},
      {"DELKOR_FOSSIL", "yes"},
      {"DELKOR_CONSOLE", "window"},
      {"DELKOR_CLOCK", "2026-12-22 10:00:00"},
      {"DELKOR_CLOCK", "2026-02-30T10:00:00"},
      {"DELKOR_CLOCK", "2026-12-22T10:00:00,x0"},
      {"DELKOR_CLOCK", "2026-12-22T10:00:00,10"},
      {"DELKOR_DRIVES", "C:/"},
      {"DELKOR_DRIVES", "C=/no/such/dir"},
      {"DELKOR_DRIVES", "C=/,c=/tmp"},
      {"DELKOR_EMS", "-1"},
      {"DELKOR_XMS", "lots"},
      {"DELKOR_DOSVER", "6"},
      {"DELKOR_DOSVER", "6.x"},
      {"DELKOR_CONSOLE", "socket:"},
      {"DELKOR_LOCAL_ANSI", "xterm"},
  };
  for (auto& c : cases) {
    Wiring w;
    std::string error;
    EXPECT_FALSE(Parse({{c.name, c.value}}, w, error)) << c.name << "=" << c.value;
    EXPECT_EQ(error.rfind(std::string(c.name) + "=", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace host
