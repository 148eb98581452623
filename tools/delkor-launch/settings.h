// The door directory's settings file, delkor-launch.conf: the defaults of the launcher's
// options for the door kept there, so that a host's command line needs no more than the
// caller's line and the drop file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kSettingsFile = "delkor-launch.conf";

struct Settings {
  std::vector<std::string> door;  // the door and its arguments
  std::optional<std::string> archive;
  std::optional<std::string> report;
  std::optional<std::string> charset;
  std::optional<std::string> nodeDir;
};

// The door directory's settings file, by an absolute path.
std::string SettingsPath(const std::string& doorDir);

// The names --charset and `charset` take: cp437, utf8, auto.
bool KnownCharset(std::string_view name);

// Reads DOOR-DIR/delkor-launch.conf: lines "name = value" (door, archive, report, charset,
// node-dir), blank lines and comments, which run from a "#" at the start of a line or after a
// blank to its end. The door's value is split on blanks; the paths of the archive, the node
// directory and a door program named with a "/" are taken from the door directory when they
// are relative. No file, no settings. An unknown name, a name given twice, a line that is no
// setting or a bad value: false with `error` naming the file, the line and why.
bool ReadSettings(const std::string& doorDir, Settings& settings, std::string& error);
