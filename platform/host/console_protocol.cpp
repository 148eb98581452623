#include "platform/host/console_protocol.h"

#include <charconv>

namespace host {

namespace {

constexpr std::string_view kGreetingStart = "delkor-console 1";

// A greeting's field holds no tab or line end: they would split it.
std::string FieldText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

bool ParseDimension(std::string_view text, int& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out >= 1 && out <= 999;
}

}  // namespace

std::string GreetingLine(const ConsoleGreeting& greeting) {
  std::string line(kGreetingStart);
  line += "\tnode=" + FieldText(greeting.node);
  line += "\tcaller=" + FieldText(greeting.caller);
  line += greeting.attached ? "\tsysop=attached\n" : "\tsysop=free\n";
  return line;
}

bool ParseGreeting(std::string_view line, ConsoleGreeting& out) {
  if (!line.starts_with(kGreetingStart)) return false;
  line.remove_prefix(kGreetingStart.size());
  out = ConsoleGreeting{};
  bool sysop = false;
  // Fields this client does not know are passed over, so a later door may add some.
  while (!line.empty()) {
    if (line.front() != '\t') return false;
    line.remove_prefix(1);
    std::string_view field = line.substr(0, line.find('\t'));
    line.remove_prefix(field.size());
    if (field.starts_with("node=")) {
      out.node = std::string(field.substr(5));
    } else if (field.starts_with("caller=")) {
      out.caller = std::string(field.substr(7));
    } else if (field.starts_with("sysop=")) {
      sysop = true;
      out.attached = field.substr(6) == "attached";
    }
  }
  return sysop;
}

void AppendFrame(char type, std::string_view payload, std::string& out) {
  do {
    std::string_view piece = payload.substr(0, kMaxFramePayload);
    out += type;
    out += char(piece.size());
    out += piece;
    payload.remove_prefix(piece.size());
  } while (!payload.empty());
}

// What was framed leaves the buffer once per feed, not once per frame, so a burst of frames
// is taken in time linear in its size.
void FrameReader::Feed(std::string_view bytes) {
  buffer_.erase(0, taken_);
  taken_ = 0;
  buffer_.append(bytes);
}

bool FrameReader::Next(ConsoleFrame& frame) {
  std::string_view rest = std::string_view(buffer_).substr(taken_);
  if (rest.size() < 2) return false;
  size_t size = uint8_t(rest[1]);
  if (rest.size() < 2 + size) return false;
  frame.type = rest[0];
  frame.payload.assign(rest.substr(2, size));
  taken_ += 2 + size;
  return true;
}

bool ParseSize(std::string_view payload, int& rows, int& columns, std::string_view& rest) {
  size_t space = payload.find(' ');
  if (space == std::string_view::npos || !ParseDimension(payload.substr(0, space), rows)) {
    return false;
  }
  payload.remove_prefix(space + 1);
  size_t end = payload.find(' ');
  if (!ParseDimension(payload.substr(0, end), columns)) return false;
  rest = end == std::string_view::npos ? std::string_view() : payload.substr(end + 1);
  return true;
}

}  // namespace host
