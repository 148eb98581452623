// The settings file, read line by line into the options it gives defaults for.
#include "tools/delkor-launch/settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>

#include "tools/delkor-drop/host_file.h"
#include "tools/delkor-launch/texts.h"

namespace {

constexpr std::string_view kNames = "door, archive, report, charset or node-dir";

// The line without its comment.
std::string_view Uncommented(std::string_view line) {
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
      return line.substr(0, i);
    }
  }
  return line;
}

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  size_t start = 0;
  while ((start = text.find_first_not_of(" \t", start)) != text.npos) {
    const size_t end = std::min(text.find_first_of(" \t", start), text.size());
    words.emplace_back(text.substr(start, end - start));
    start = end;
  }
  return words;
}

std::string FromDoorDir(const std::string& doorDir, const std::string& path) {
  return path.starts_with('/') ? path : doorDir + "/" + path;
}

// Puts one setting into `settings`; the complaint, or empty when it is good.
std::string Apply(std::string_view name, std::string_view value, const std::string& doorDir,
                  Settings& settings) {
  const std::string text(value);
  if (name == "door") {
    settings.door = Words(value);
    if (settings.door[0].find('/') != std::string::npos) {
      settings.door[0] = FromDoorDir(doorDir, settings.door[0]);
    }
  } else if (name == "archive") {
    settings.archive = FromDoorDir(doorDir, text);
  } else if (name == "node-dir") {
    settings.nodeDir = FromDoorDir(doorDir, text);
  } else if (name == "report") {
    settings.report = text;
  } else if (name == "charset") {
    if (!KnownCharset(text)) return "unknown charset " + Quoted(text) + " (cp437, utf8 or auto)";
    settings.charset = text;
  } else {
    return "unknown setting " + Quoted(name) + " (" + std::string(kNames) + ")";
  }
  return "";
}

}  // namespace

std::string SettingsPath(const std::string& doorDir) {
  return (std::filesystem::absolute(doorDir) / kSettingsFile).lexically_normal().string();
}

bool KnownCharset(std::string_view name) {
  return name == "cp437" || name == "utf8" || name == "auto";
}

bool ReadSettings(const std::string& doorDir, Settings& settings, std::string& error) {
  const std::string path = SettingsPath(doorDir);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 && errno == ENOENT) return true;
  std::vector<uint8_t> data;
  if (!ReadWholeFile(path, data, error)) return false;
  std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  std::map<std::string, size_t, std::less<>> seen;  // name, line
  for (size_t number = 1; !text.empty(); ++number) {
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = Trim(Uncommented(text.substr(0, end)));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty()) continue;
    const size_t equals = line.find('=');
    const std::string_view name = Trim(line.substr(0, equals));
    const std::string_view value =
        equals == line.npos ? std::string_view() : Trim(line.substr(equals + 1));
    std::string complaint;
    if (equals == line.npos || name.empty()) {
      complaint = Quoted(line) + " is no setting (name = value)";
    } else if (value.empty()) {
      complaint = Quoted(name) + " needs a value";
    } else if (const auto it = seen.find(name); it != seen.end()) {
      complaint = Quoted(name) + " is set on line " + std::to_string(it->second) + " already";
    } else {
      complaint = Apply(name, value, doorDir, settings);
    }
    if (!complaint.empty()) {
      error = path + ": line " + std::to_string(number) + ": " + complaint;
      return false;
    }
    seen.emplace(name, number);
  }
  return true;
}
