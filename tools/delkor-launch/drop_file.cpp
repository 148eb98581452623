// Drop-file readers: each format is a table of the lines the launcher takes and what each
// line gives the call.
#include "tools/delkor-launch/drop_file.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <span>
#include <vector>

#include "tools/delkor-launch/texts.h"

namespace {

std::string Upper(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return char(std::toupper(c)); });
  return upper;
}

std::string_view BaseName(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// A whole number, blanks around it allowed; a leading number when `prefix` (DORINFO's
// "38400 BAUD,N,8,1").
bool Number(std::string_view text, int64_t& value, std::string& error, bool prefix = false) {
  const std::string_view digits = Trim(text);
  const char* end = digits.data() + digits.size();
  const auto [stop, ec] = std::from_chars(digits.data(), end, value);
  if (digits.empty() || ec != std::errc() || (!prefix && stop != end)) {
    error = Quoted(text) + " is not a number";
    return false;
  }
  return true;
}

template <typename T>
T Clamped(int64_t value) {
  return T(
      std::clamp<int64_t>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// A number put into a field of type T, values beyond its range cut to the nearest it holds.
template <typename T>
bool Into(std::string_view text, T& field, std::string& error) {
  int64_t value = 0;
  if (!Number(text, value, error)) return false;
  field = Clamped<T>(value);
  return true;
}

bool Minutes(std::string_view text, int16_t& field, std::string& error) {
  if (!Into(text, field, error)) return false;
  field = std::max<int16_t>(field, 0);
  return true;
}

// "COM1:" (DOOR.SYS) or "COM1" (DORINFO): port 0 is a local call, any other a serial line.
bool ComPort(std::string_view text, DropCall& call, std::string& error) {
  std::string port = Upper(Trim(text));
  if (!port.empty() && port.back() == ':') port.pop_back();
  int64_t number = -1;
  std::string ignored;
  if (!port.starts_with("COM") || !Number(std::string_view(port).substr(3), number, ignored) ||
      number < 0) {
    error = Quoted(text) + " is not a port COM0 to COMn";
    return false;
  }
  call.line = number == 0 ? CallLine::kLocal : CallLine::kSerial;
  return true;
}

// DOOR32.SYS line 11, DOOR.SYS line 4.
bool Node(std::string_view text, DropCall& call, std::string& error) {
  int64_t node = 0;
  if (!Number(text, node, error)) return false;
  if (node < 0) {
    error = Quoted(text) + " is not a node number";
    return false;
  }
  call.node = Clamped<uint32_t>(node);
  return true;
}

bool Text(std::string_view text, std::string& field) {
  field = Trim(text);
  return true;
}

// Appends a DORINFO name part ("JOE", then "CALLER").
bool NamePart(std::string_view text, std::string& field) {
  const std::string_view part = Trim(text);
  if (!field.empty() && !part.empty()) field += ' ';
  field += part;
  return true;
}

using Apply = bool (*)(std::string_view value, DropCall& call, std::string& error);

struct LineRule {
  size_t line;  // counted from 1
  Apply apply;
};

// DOOR32.SYS: comm type, handle, speed, host name, record number, real name, handle,
// security level, minutes left, emulation, node.
constexpr LineRule kDoor32[] = {
    {1,
     [](std::string_view v, DropCall& c, std::string& e) {
       int64_t type = 0;
       if (!Number(v, type, e)) return false;
       if (type < 0 || type > 2) {
         e = "comm type " + std::to_string(type) + " is not 0 (local), 1 (serial) or 2 (telnet)";
         return false;
       }
       c.line = type == 0 ? CallLine::kLocal : type == 1 ? CallLine::kSerial : CallLine::kSocket;
       return true;
     }},
    {2, [](std::string_view v, DropCall& c, std::string& e) { return Into(v, c.socket, e); }},
    {3, [](std::string_view v, DropCall& c, std::string& e) { return Into(v, c.baudRate, e); }},
    {4, [](std::string_view v, DropCall& c, std::string&) { return Text(v, c.bbsName); }},
    {6, [](std::string_view v, DropCall& c, std::string&) { return Text(v, c.userName); }},
    {7,
     [](std::string_view v, DropCall& c, std::string&) {
       if (c.userName.empty()) Text(v, c.userName);  // a host that keeps only the alias
       return true;
     }},
    {8,
     [](std::string_view v, DropCall& c, std::string& e) { return Into(v, c.securityLevel, e); }},
    {9,
     [](std::string_view v, DropCall& c, std::string& e) { return Minutes(v, c.minutesLeft, e); }},
    {10,
     [](std::string_view v, DropCall& c, std::string& e) {
       int64_t emulation = 0;
       if (!Number(v, emulation, e)) return false;
       c.ansi = emulation != 0;  // ANSI, Avatar, RIP and beyond all take ANSI sequences
       return true;
     }},
    {11, [](std::string_view v, DropCall& c, std::string& e) { return Node(v, c, e); }},
};

// DOOR.SYS, the 52-line form.
constexpr LineRule kDoorSys[] = {
    {1, [](std::string_view v, DropCall& c, std::string& e) { return ComPort(v, c, e); }},
    {2, [](std::string_view v, DropCall& c, std::string& e) { return Into(v, c.baudRate, e); }},
    {4, [](std::string_view v, DropCall& c, std::string& e) { return Node(v, c, e); }},
    {5, [](std::string_view v, DropCall& c, std::string& e) { return Into(v, c.lockedRate, e); }},
    {10, [](std::string_view v, DropCall& c, std::string&) { return Text(v, c.userName); }},
    {11, [](std::string_view v, DropCall& c, std::string&) { return Text(v, c.userLocation); }},
    {12, [](std::string_view v, DropCall& c, std::string&) { return Text(v, c.userPhone); }},
    {15,
     [](std::string_view v, DropCall& c, std::string& e) { return Into(v, c.securityLevel, e); }},
    {16, [](std::string_view v, DropCall& c, std::string& e) { return Into(v, c.totalCalls, e); }},
    {17, [](std::string_view v, DropCall& c, std::string&) { return Text(v, c.lastDate); }},
    {19,
     [](std::string_view v, DropCall& c, std::string& e) { return Minutes(v, c.minutesLeft, e); }},
    {20,
     [](std::string_view v, DropCall& c, std::string&) {
       const std::string mode = Upper(Trim(v));
       c.ansi = mode == "GR" || mode == "RIP";  // NG and 7E: no graphics
       return true;
     }},
    {21, [](std::string_view v, DropCall& c, std::string& e) { return Into(v, c.screenLines, e); }},
    {28, [](std::string_view v, DropCall& c, std::string& e) { return Into(v, c.uploads, e); }},
    {29, [](std::string_view v, DropCall& c, std::string& e) { return Into(v, c.downloads, e); }},
    {32, [](std::string_view v, DropCall& c, std::string&) { return Text(v, c.birthDate); }},
    {35, [](std::string_view v, DropCall& c, std::string&) { return Text(v, c.sysopName); }},
    {36,
     [](std::string_view v, DropCall& c, std::string&) {
       if (c.userName.empty()) Text(v, c.userName);
       return true;
     }},
    {45, [](std::string_view v, DropCall& c, std::string&) { return Text(v, c.lastTime); }},
    {50, [](std::string_view v, DropCall& c, std::string&) { return Text(v, c.userComment); }},
    {52,
     [](std::string_view v, DropCall& c, std::string& e) { return Into(v, c.messagesPosted, e); }},
};

// DORINFO<n>.DEF: BBS name, sysop's first and last name, port, speed, networked, caller's
// first and last name, location, graphics, security level, minutes left.
constexpr LineRule kDorinfo[] = {
    {1, [](std::string_view v, DropCall& c, std::string&) { return Text(v, c.bbsName); }},
    {2, [](std::string_view v, DropCall& c, std::string&) { return NamePart(v, c.sysopName); }},
    {3, [](std::string_view v, DropCall& c, std::string&) { return NamePart(v, c.sysopName); }},
    {4, [](std::string_view v, DropCall& c, std::string& e) { return ComPort(v, c, e); }},
    {5,
     [](std::string_view v, DropCall& c, std::string& e) {
       int64_t speed = 0;
       if (!Number(v, speed, e, true)) return false;
       c.baudRate = Clamped<int32_t>(speed);
       return true;
     }},
    {7, [](std::string_view v, DropCall& c, std::string&) { return NamePart(v, c.userName); }},
    {8, [](std::string_view v, DropCall& c, std::string&) { return NamePart(v, c.userName); }},
    {9, [](std::string_view v, DropCall& c, std::string&) { return Text(v, c.userLocation); }},
    {10,
     [](std::string_view v, DropCall& c, std::string& e) {
       int64_t graphics = 0;
       if (!Number(v, graphics, e)) return false;
       c.ansi = graphics != 0;
       return true;
     }},
    {11,
     [](std::string_view v, DropCall& c, std::string& e) { return Into(v, c.securityLevel, e); }},
    {12,
     [](std::string_view v, DropCall& c, std::string& e) { return Minutes(v, c.minutesLeft, e); }},
};

struct FormatInfo {
  DropFormat format;
  std::string_view name;  // for --format
  size_t lines;           // lines of the form; its last line is always one the launcher reads
  std::span<const LineRule> rules;
};

constexpr FormatInfo kFormats[] = {
    {DropFormat::kDoor32, "door32", 11, kDoor32},
    {DropFormat::kDoorSys, "doorsys", 52, kDoorSys},
    {DropFormat::kDorinfo, "dorinfo", 12, kDorinfo},
};

const FormatInfo& Info(DropFormat format) {
  return *std::find_if(std::begin(kFormats), std::end(kFormats),
                       [&](const FormatInfo& info) { return info.format == format; });
}

}  // namespace

std::optional<DropFormat> FormatByName(std::string_view name) {
  for (const FormatInfo& info : kFormats) {
    if (info.name == name) return info.format;
  }
  return std::nullopt;
}

std::optional<DropFormat> FormatOfFileName(std::string_view path) {
  const std::string base = Upper(BaseName(path));
  if (base == "DOOR32.SYS") return DropFormat::kDoor32;
  if (base == "DOOR.SYS") return DropFormat::kDoorSys;
  if (base.starts_with("DORINFO") && base.ends_with(".DEF")) return DropFormat::kDorinfo;
  return std::nullopt;
}

std::string FindDropFile(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return path;
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return path;
  std::string found;
  while (const dirent* entry = readdir(d)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0 && (found.empty() || found > entry->d_name)) {
      found = entry->d_name;
    }
  }
  closedir(d);
  if (found.empty()) return path;
  return slash == std::string::npos ? found : dir + found;
}

bool ParseDropFile(DropFormat format, std::string_view text, DropCall& call, DropError& error) {
  const FormatInfo& info = Info(format);
  const std::vector<std::string_view> lines = Lines(text);
  call = DropCall{};
  for (const LineRule& rule : info.rules) {
    if (rule.line > lines.size()) {
      error = {rule.line, "missing (the file has " + std::to_string(lines.size()) +
                              " lines; this form has " + std::to_string(info.lines) + ")"};
      return false;
    }
    if (!rule.apply(lines[rule.line - 1], call, error.message)) {
      error.line = rule.line;
      return false;
    }
  }
  return true;
}
