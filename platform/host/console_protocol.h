// What a door serving its console on a Unix socket and `delkor-console` say to each other.
//
// On every connection the door first sends one greeting line:
//   "delkor-console 1\tnode=N\tcaller=NAME\tsysop=free|attached\n"
// (N and NAME empty until the door knows them; NAME in UTF-8). A connection that only wants
// to know who is there (`delkor-console --list`) closes after it.
//
// Everything the client sends is in frames: a type byte, a length byte, that many bytes:
//   'A' "ROWS COLS TERM"  attach this terminal (the first frame of an attach)
//   'S' "ROWS COLS"       the terminal's new size
//   'K' bytes             what the terminal sent for its keys
// The door answers an attach with one line, "ok\n" or "busy\n" (another terminal is
// attached; the door then closes the connection); a connection that sends no attach within a
// few seconds of its greeting is closed. After "ok" the door sends what the terminal is to
// show: the same bytes a console on a terminal of that size and TERM gets.
// The connection closes when the door ends (after its last picture) or the client leaves.
#pragma once

#include <string>
#include <string_view>

namespace host {

struct ConsoleGreeting {
  std::string node;    // empty: not known yet
  std::string caller;  // UTF-8; empty: not known yet
  bool attached = false;
};

std::string GreetingLine(const ConsoleGreeting& greeting);
// Reads a greeting line (its line feed removed); false when it is not one.
bool ParseGreeting(std::string_view line, ConsoleGreeting& out);

constexpr char kAttachFrame = 'A', kSizeFrame = 'S', kKeysFrame = 'K';
constexpr size_t kMaxFramePayload = 255;

struct ConsoleFrame {
  char type = 0;
  std::string payload;
};

// Appends the frames carrying `payload` to `out`; key bytes longer than one frame's room go
// in several frames.
void AppendFrame(char type, std::string_view payload, std::string& out);

// Frames out of a byte stream that may arrive in any pieces.
class FrameReader {
 public:
  void Feed(std::string_view bytes);
  bool Next(ConsoleFrame& frame);

 private:
  std::string buffer_;
  size_t taken_ = 0;  // the bytes at the front of buffer_ already framed
};

// "ROWS COLS" at the start of an attach or size frame, and what follows (TERM); false when
// they are not two sizes from 1 to 999.
bool ParseSize(std::string_view payload, int& rows, int& columns, std::string_view& rest);

}  // namespace host
