/*
 * Prints a table of the door consoles found among the sockets of one directory. List takes the
 * sorted names from SocketsIn, connects to each in turn to read its greeting, and closes the
 * connection again at once. All rows are gathered before printing, since the column widths depend
 * on the longest entry.
 */
#include "tools/delkor-console/list.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/delkor-console/console_client.h"

namespace {

struct Row {
  std::string socket, node, caller, sysop;
};

// Columns as a terminal shows them: one per character, however many bytes it takes in UTF-8.
size_t Width(const std::string& text) {
  // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: "é" is two bytes, 0xC3
  // 0xA9, and counts as one.
  return size_t(
      std::count_if(text.begin(), text.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

std::string Padded(const std::string& text, size_t width) {
  // The min keeps the unsigned subtraction from wrapping when the text is wider than the column;
  // it then gets no padding.
  return text + std::string(width - std::min(width, Width(text)), ' ');
}

std::vector<std::string> SocketsIn(const std::string& directory, std::string& why) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (!dir) {
    why = std::strerror(errno);
    return names;
  }
  while (dirent* entry = readdir(dir)) {
    struct stat st;
    std::string path = directory + "/" + entry->d_name;
    // lstat judges the entry itself, so a symbolic link to a socket is not listed.
    if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) names.push_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

int List(const std::string& directory) {
  std::string why;
  std::vector<std::string> names = SocketsIn(directory, why);
  // An empty directory is no error: `why` stays empty and only the heading row is printed.
  if (!why.empty()) {
    std::fprintf(stderr, "delkor-console: %s: %s\n", directory.c_str(), why.c_str());
    return EXIT_FAILURE;
  }
  std::vector<Row> rows = {{"SOCKET", "NODE", "CALLER", "SYSOP"}};
  for (const std::string& name : names) {
    host::ConsoleGreeting greeting;
    bool stale;
    int fd = ConnectConsole(directory + "/" + name, greeting, why, stale);
    if (fd >= 0) {
      close(fd);
      rows.push_back({name, greeting.node.empty() ? "-" : greeting.node,
                      greeting.caller.empty() ? "-" : greeting.caller,
                      greeting.attached ? "attached" : "-"});
    } else if (stale) {
      rows.push_back({name, "-", "-", "(the door has ended)"});
    }  // a socket of something else is none of ours
  }
  size_t widths[3] = {};
  for (const Row& row : rows) {
    widths[0] = std::max(widths[0], Width(row.socket));
    widths[1] = std::max(widths[1], Width(row.node));
    widths[2] = std::max(widths[2], Width(row.caller));
  }
  for (const Row& row : rows) {
    std::string line = Padded(row.socket, widths[0]) + "  " + Padded(row.node, widths[1]) + "  " +
                       Padded(row.caller, widths[2]) + "  " + row.sysop;
    std::printf("%s\n", line.c_str());
  }
  return EXIT_SUCCESS;
}
