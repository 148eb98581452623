#include "platform/host/wiring.h"

#include <sys/stat.h>

#include <charconv>
#include <string_view>

#include "platform/pc/clock.h"

namespace host {

namespace {

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

template <typename T>
bool ParseNumber(std::string_view text, T& out, T low, T high) {
  if (text.empty()) return false;
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if (value < low || value > high) return false;
  out = value;
  return true;
}

// HOST:PORT or, when the host is optional, PORT. An IPv6 host is written in brackets.
bool ParseHostPort(std::string_view text, bool hostRequired, LineWiring& line) {
  std::string_view portText = text;
  if (!text.empty() && text.front() == '[') {
    size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return false;
    }
    line.host = std::string(text.substr(1, close - 1));
    portText = text.substr(close + 2);
  } else if (size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    line.host = std::string(text.substr(0, colon));
    portText = text.substr(colon + 1);
  }
  if (hostRequired && line.host.empty()) return false;
  return ParseNumber(portText, line.port, hostRequired ? 1 : 0, 65535);
}

bool ParseLine(std::string_view value, LineWiring& line) {
  auto parts = Split(value, ',');
  std::string_view form = parts[0];
  for (size_t i = 1; i < parts.size(); ++i) {
    if (parts[i] == "telnet") {
      line.telnet = true;
    } else if (parts[i] == "pace") {
      line.pace = true;
    } else if (parts[i] == "rawkeys") {
      line.rawKeys = true;
    } else if (parts[i] == "utf8") {
      line.charset = LineWiring::Charset::kUtf8;
    } else if (parts[i] == "auto") {
      line.charset = LineWiring::Charset::kAuto;
    } else {
      return false;
    }
  }
  using Kind = LineWiring::Kind;
  auto after = [&](std::string_view prefix) { return form.substr(prefix.size()); };
  if (form.starts_with("listen:")) {
    line.kind = Kind::kListen;
    return ParseHostPort(after("listen:"), false, line);
  }
  if (form.starts_with("tcp:")) {
    line.kind = Kind::kTcp;
    return ParseHostPort(after("tcp:"), true, line);
  }
  if (form.starts_with("unix:")) {
    line.kind = Kind::kUnix;
    line.path = std::string(after("unix:"));
    return !line.path.empty();
  }
  if (form.starts_with("fd:")) {
    line.kind = Kind::kFd;
    return ParseNumber(after("fd:"), line.fd, 0, 1 << 20);
  }
  if (form == "stdio") {
    line.kind = Kind::kStdio;
    return true;
  }
  if (form.starts_with("tty:")) {
    line.kind = Kind::kTty;
    line.path = std::string(after("tty:"));
    return !line.path.empty();
  }
  if (form == "pty" || form.starts_with("pty:")) {
    line.kind = Kind::kPty;
    if (form.size() > 3) line.path = std::string(after("pty:"));
    return form.size() == 3 || !line.path.empty();
  }
  return false;
}

// YYYY-MM-DDTHH:MM:SS[,xN]
bool ParseClock(std::string_view value, Wiring& out) {
  auto parts = Split(value, ',');
  if (parts.size() > 2) return false;
  std::string_view stamp = parts[0];
  if (stamp.size() != 19 || stamp[4] != '-' || stamp[7] != '-' || stamp[10] != 'T' ||
      stamp[13] != ':' || stamp[16] != ':') {
    return false;
  }
  int year, month, day, hour, minute, second;
  if (!ParseNumber(stamp.substr(0, 4), year, 1980, 2099) ||
      !ParseNumber(stamp.substr(5, 2), month, 1, 12) ||
      !ParseNumber(stamp.substr(8, 2), day, 1, 31) ||
      !ParseNumber(stamp.substr(11, 2), hour, 0, 23) ||
      !ParseNumber(stamp.substr(14, 2), minute, 0, 59) ||
      !ParseNumber(stamp.substr(17, 2), second, 0, 59) ||
      !pc::MakeLocalUs(year, month, day, hour, minute, second, out.clockStartLocalUs)) {
    return false;
  }
  out.clockRate = 1.0;
  if (parts.size() == 2) {
    std::string_view rate = parts[1];
    if (rate.size() < 2 || rate[0] != 'x') return false;
    double n = 0;
    auto [end, ec] = std::from_chars(rate.data() + 1, rate.data() + rate.size(), n);
    if (ec != std::errc() || end != rate.data() + rate.size() || !(n > 0) || n > 1e6) {
      return false;
    }
    out.clockRate = n;
  }
  out.virtualClock = true;
  return true;
}

// C=/,D=/srv/files
bool ParseDrives(std::string_view value, Wiring& out, std::string& why) {
  for (std::string_view item : Split(value, ',')) {
    if (item.size() < 3 || item[1] != '=') return false;
    char letter = item[0];
    if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return false;
    std::string dir(item.substr(2));
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      why = std::string(1, letter) + "=" + dir + " is not a directory";
      return false;
    }
    for (auto& [have, path] : out.drives) {
      if (have == letter) {
        why = std::string("drive ") + letter + " is given twice";
        return false;
      }
    }
    out.drives.emplace_back(letter, dir);
  }
  return true;
}

bool ParseDosVersion(std::string_view value, Wiring& out) {
  size_t dot = value.find('.');
  if (dot == std::string_view::npos) return false;
  int major, minor;
  if (!ParseNumber(value.substr(0, dot), major, 2, 99) ||
      !ParseNumber(value.substr(dot + 1), minor, 0, 99)) {
    return false;
  }
  out.dosMajor = uint8_t(major);
  out.dosMinor = uint8_t(minor);
  return true;
}

}  // namespace

bool ParseWiring(const GetEnv& getenv, Wiring& out, std::string& error) {
  out = Wiring{};
  auto refuse = [&](const std::string& name, std::string_view value, std::string_view expected) {
    error = name + "='" + std::string(value) + "': " + std::string(expected);
    return false;
  };
  auto value = [&](const char* name) -> std::string_view {
    const char* v = getenv(name);
    return v ? std::string_view(v) : std::string_view();
  };

  for (int n = 1; n <= 8; ++n) {
    std::string name = "DELKOR_COM" + std::to_string(n);
    std::string_view v = value(name.c_str());
    if (v.empty()) continue;
    if (!ParseLine(v, out.com[n - 1])) {
      return refuse(
          name, v,
          "expected listen:[HOST:]PORT, tcp:HOST:PORT, unix:PATH, fd:N, stdio, tty:PATH or "
          "pty[:LINK], optionally followed by ,telnet, ,pace, ,rawkeys and ,utf8 or ,auto");
    }
  }
  if (auto v = value("DELKOR_FOSSIL"); !v.empty()) {
    if (v != "1" && v != "0") return refuse("DELKOR_FOSSIL", v, "expected 1 or 0");
    out.fossil = v == "1";
  }
  if (auto v = value("DELKOR_CONSOLE"); !v.empty()) {
    if (v == "tty") {
      out.console = Wiring::Console::kTty;
    } else if (v == "none") {
      out.console = Wiring::Console::kNone;
    } else if (v.starts_with("socket:") && v.size() > 7) {
      out.console = Wiring::Console::kSocket;
      out.consoleSocket = std::string(v.substr(7));
    } else {
      return refuse("DELKOR_CONSOLE", v, "expected tty, socket:PATH or none");
    }
  }
  out.screenDump = std::string(value("DELKOR_SCREEN_DUMP"));
  if (auto v = value("DELKOR_LOCAL_ANSI"); !v.empty()) {
    if (v != "kit" && v != "vt") return refuse("DELKOR_LOCAL_ANSI", v, "expected kit or vt");
    out.localAnsi = v == "vt" ? Wiring::LocalAnsi::kVt : Wiring::LocalAnsi::kKit;
  }
  if (auto v = value("DELKOR_CLOCK"); !v.empty() && !ParseClock(v, out)) {
    return refuse("DELKOR_CLOCK", v, "expected YYYY-MM-DDTHH:MM:SS or YYYY-MM-DDTHH:MM:SS,xN");
  }
  if (auto v = value("DELKOR_DRIVES"); !v.empty()) {
    std::string why;
    if (!ParseDrives(v, out, why)) {
      return refuse("DELKOR_DRIVES", v, why.empty() ? "expected LETTER=DIR[,LETTER=DIR...]" : why);
    }
  }
  if (auto v = value("DELKOR_EMS"); !v.empty() && !ParseNumber(v, out.emsKb, 0, 32768)) {
    return refuse("DELKOR_EMS", v, "expected kilobytes from 0 to 32768");
  }
  if (auto v = value("DELKOR_XMS"); !v.empty() && !ParseNumber(v, out.xmsKb, 0, 65535)) {
    return refuse("DELKOR_XMS", v, "expected kilobytes from 0 to 65535");
  }
  if (auto v = value("DELKOR_DOSVER"); !v.empty() && !ParseDosVersion(v, out)) {
    return refuse("DELKOR_DOSVER", v, "expected a version such as 6.22");
  }
  return true;
}

}  // namespace host
