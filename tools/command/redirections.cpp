#include "tools/command/redirections.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

bool Blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The name without directory and extension, in upper case: "C:\TMP\COM1.TXT" is "COM1".
std::string DeviceBase(std::string_view name) {
  size_t slash = name.find_last_of("\\/:");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  return Upper(name.substr(0, name.find('.')));
}

// The descriptor the door handed over for COMn, from "COM1:3,COM2:4"; -1 without one.
int LineFd(int port) {
  const char* lines = std::getenv("DELKOR_LINES");
  std::string want = "COM" + std::to_string(port) + ":";
  for (std::string_view list = lines ? lines : ""; !list.empty();) {
    size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    if (item.starts_with(want)) return std::atoi(std::string(item.substr(want.size())).c_str());
    list = comma == std::string_view::npos ? "" : list.substr(comma + 1);
  }
  return -1;
}

// The host directory of a drive letter in DELKOR_DRIVES ("C=/,D=/srv/files"); empty when the
// drive is not there.
std::string DriveRoot(char letter) {
  const char* drives = std::getenv("DELKOR_DRIVES");
  std::string_view list = drives && *drives ? drives : "C=/";
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    if (item.size() >= 3 && item[1] == '=' && std::toupper(item[0]) == std::toupper(letter)) {
      return std::string(item.substr(2));
    }
    list = comma == std::string_view::npos ? "" : list.substr(comma + 1);
  }
  return "";
}

// A DOS path ("C:\TMP\OUT.TXT", "OUT\LOG.TXT") or a host path, as a host path.
std::string HostPath(std::string_view name) {
  std::string path;
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    std::string root = DriveRoot(name[0]);
    if (root.empty()) return "";
    name.remove_prefix(2);
    path = root;
    if (path.back() != '/') path += '/';
    while (!name.empty() && (name[0] == '\\' || name[0] == '/')) name.remove_prefix(1);
  }
  for (char c : name) path += c == '\\' ? '/' : c;
  return path;
}

// The opened name, or -1.
int OpenTarget(const Redirection& r, int own) {
  std::string base = DeviceBase(r.name);
  if (base == "NUL" || base == "PRN") return open("/dev/null", O_RDWR | O_CLOEXEC);
  if (base == "CON") {
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    return tty >= 0 ? tty : fcntl(own, F_DUPFD_CLOEXEC, 3);
  }
  int port = base == "AUX" ? 1 : 0;
  if (base.size() == 4 && base.starts_with("COM") && base[3] >= '1' && base[3] <= '4') {
    port = base[3] - '0';
  }
  if (port) {
    int fd = LineFd(port);
    return fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 3) : -1;
  }
  std::string path = HostPath(r.name);
  if (path.empty()) return -1;
  if (r.handle == 0) return open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (r.append ? O_APPEND : O_TRUNC), 0666);
}

}  // namespace

bool TakeRedirections(std::string& line, std::vector<Redirection>& redirections) {
  std::string rest;
  bool quoted = false;
  for (size_t at = 0; at < line.size();) {
    char c = line[at];
    if (c == '"') quoted = !quoted;
    if (quoted || (c != '<' && c != '>')) {
      rest += c;
      ++at;
      continue;
    }
    Redirection r;
    r.handle = c == '<' ? 0 : 1;
    ++at;
    if (r.handle == 1 && at < line.size() && line[at] == '>') r.append = true, ++at;
    while (at < line.size() && Blank(line[at])) ++at;
    while (at < line.size() && !Blank(line[at]) && line[at] != '<' && line[at] != '>') {
      if (line[at] != '"') r.name += line[at];
      ++at;
    }
    if (r.name.empty()) return false;
    redirections.push_back(std::move(r));
  }
  line = rest;
  return true;
}

bool Redirected::Apply(const std::vector<Redirection>& redirections) {
  std::fflush(stdout);
  for (const Redirection& r : redirections) {
    int own = saved_[r.handle] >= 0 ? saved_[r.handle] : r.handle;
    int fd = OpenTarget(r, own);
    if (fd < 0) {
      std::printf(r.handle == 0 ? "File not found\r\n" : "File creation error\r\n");
      std::fflush(stdout);
      return false;
    }
    if (saved_[r.handle] < 0) saved_[r.handle] = fcntl(r.handle, F_DUPFD_CLOEXEC, 3);
    dup2(fd, r.handle);
    close(fd);
  }
  return true;
}

Redirected::~Redirected() {
  std::fflush(stdout);
  for (int h = 0; h < 2; ++h) {
    if (saved_[h] < 0) continue;
    dup2(saved_[h], h);
    close(saved_[h]);
  }
}
