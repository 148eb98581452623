// How the virtual PC is wired to the host, read from the DELKOR_* environment variables.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace host {

// What one COM port's UART is wired to.
struct LineWiring {
  enum class Kind { kNone, kListen, kTcp, kUnix, kFd, kStdio, kTty, kPty };
  Kind kind = Kind::kNone;
  std::string host;  // listen: bind address (empty: any), tcp: peer host
  int port = 0;      // listen:, tcp:
  int fd = -1;       // fd:
  std::string path;  // unix: socket, tty: device path, pty: symlink to create (may be empty)
  bool telnet = false;
  bool pace = false;
  bool rawKeys = false;  // the caller's key bytes reach the UART as sent
  // The caller's terminal: code page 437, UTF-8, or found out at the start of the call.
  enum class Charset { kCp437, kUtf8, kAuto } charset = Charset::kCp437;
};

struct Wiring {
  std::array<LineWiring, 8> com;  // DELKOR_COM1 .. DELKOR_COM8
  bool fossil = false;            // DELKOR_FOSSIL=1
  enum class Console { kAuto, kTty, kSocket, kNone } console = Console::kAuto;
  std::string consoleSocket;  // DELKOR_CONSOLE=socket:PATH
  std::string screenDump;     // DELKOR_SCREEN_DUMP
  // DELKOR_LOCAL_ANSI: the local screen interprets what is sent with the kit's own emulator,
  // or follows it as the caller's terminal shows it.
  enum class LocalAnsi { kKit, kVt } localAnsi = LocalAnsi::kKit;
  bool virtualClock = false;
  int64_t clockStartLocalUs = 0;  // DELKOR_CLOCK start, local microseconds
  double clockRate = 1.0;
  std::vector<std::pair<char, std::string>> drives;  // DELKOR_DRIVES, letters upper case
  int emsKb = -1, xmsKb = -1;                        // DELKOR_EMS, DELKOR_XMS; -1: none
  uint8_t dosMajor = 6, dosMinor = 22;               // DELKOR_DOSVER
};

using GetEnv = std::function<const char*(const char*)>;

// Reads every DELKOR_* variable. On a value that does not parse, returns false with one line
// in `error` that names the variable.
bool ParseWiring(const GetEnv& getenv, Wiring& out, std::string& error);

}  // namespace host
