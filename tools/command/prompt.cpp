#include "tools/command/prompt.h"

#include <cctype>
#include <ctime>

std::string ExpandPrompt(std::string_view prompt, std::string_view directory) {
  if (prompt.empty()) prompt = "$P$G";
  std::string out;
  time_t now = time(nullptr);
  struct tm t {};
  localtime_r(&now, &t);
  char stamp[32];
  for (size_t i = 0; i < prompt.size(); ++i) {
    if (prompt[i] != '$' || i + 1 == prompt.size()) {
      out += prompt[i];
      continue;
    }
    switch (std::toupper(static_cast<unsigned char>(prompt[++i]))) {
      case 'P':
        out += directory;
        break;
      case 'N':
        out += directory.substr(0, 1);
        break;
      case 'G':
        out += '>';
        break;
      case 'L':
        out += '<';
        break;
      case 'B':
        out += '|';
        break;
      case 'Q':
        out += '=';
        break;
      case '$':
        out += '$';
        break;
      case '_':
        out += "\r\n";
        break;
      case 'E':
        out += '\x1b';
        break;
      case 'H':
        out += '\b';
        break;
      case 'V':
        out += "DELKOR command interpreter";
        break;
      case 'T':
        strftime(stamp, sizeof stamp, "%H:%M:%S", &t);
        out += stamp;
        break;
      case 'D':
        strftime(stamp, sizeof stamp, "%a %m-%d-%Y", &t);
        out += stamp;
        break;
      default:
        break;
    }
  }
  return out;
}

std::string DosDirectory(const std::string& hostDir, const char* drives) {
  // The deepest drive whose directory holds hostDir.
  std::string best = "C", bestRoot = "/";
  std::string list = drives && *drives ? drives : "C=/";
  size_t at = 0;
  while (at <= list.size()) {
    size_t comma = list.find(',', at);
    std::string item = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    at = comma == std::string::npos ? list.size() + 1 : comma + 1;
    if (item.size() < 3 || item[1] != '=') continue;
    std::string root = item.substr(2);
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    bool inside = hostDir == root || root == "/" ||
                  (hostDir.starts_with(root) && hostDir[root.size()] == '/');
    if (inside && (root.size() > bestRoot.size() || best.empty())) {
      best = std::string(1, char(std::toupper(static_cast<unsigned char>(item[0]))));
      bestRoot = root;
    }
  }
  std::string rest = bestRoot == "/" ? hostDir : hostDir.substr(bestRoot.size());
  std::string out = best + ":";
  for (char c : rest) out += c == '/' ? '\\' : char(std::toupper(static_cast<unsigned char>(c)));
  if (out.size() == 2) out += '\\';
  return out;
}
