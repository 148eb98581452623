// Copying the shipped example into a new door directory with settings naming the door.
#include "tools/delkor-launch/setup.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "tools/delkor-drop/host_file.h"
#include "tools/delkor-drop/record_fields.h"
#include "tools/delkor-launch/settings.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kArchive = "reports/applications.txt";

bool IsNodeFile(const std::string& name) {
  const FileKindInfo* kind = KindOfFileName(name);
  return kind != nullptr && (kind->kind == FileKind::kUser || kind->kind == FileKind::kConfig);
}

// The example's files a door directory takes, by name.
std::vector<std::string> ExampleFiles(const std::string& example, std::string& error) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(example, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(ec) && !IsNodeFile(name)) names.push_back(name);
  }
  if (ec) error = example + ": " + ec.message();
  std::sort(names.begin(), names.end());
  return names;
}

// The first entry of `dir` that has one of `names`, without regard to case; empty if none.
std::string Taken(const std::string& dir, const std::vector<std::string>& names) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    for (const std::string& wanted : names) {
      if (strcasecmp(name.c_str(), wanted.c_str()) == 0) return name;
    }
  }
  return "";
}

constexpr const char* kSettingsHeader =
    "# The settings of delkor-launch for the door of this directory, which --setup made.\n"
    "# Lines \"name = value\": door, archive, report, charset, node-dir; see\n"
    "# delkor-launch(1). Relative paths are taken from this directory.\n";

std::string SettingsText(const std::string& door) {
  return std::string(kSettingsHeader) + "door = " + door + "\narchive = " + kArchive + "\n";
}

bool Write(const std::string& path, const std::string& text, std::string& error) {
  return ReplaceFile(path, std::vector<uint8_t>(text.begin(), text.end()), true, error);
}

}  // namespace

bool ShippedDoor(std::string& example, std::string& door, std::string& error) {
  std::error_code ec;
  const fs::path bin = fs::canonical("/proc/self/exe", ec).parent_path();
  if (ec) {
    error = "cannot find the launcher's own directory: " + ec.message();
    return false;
  }
  example = (bin / DELKOR_EXAMPLE_FROM_BIN).lexically_normal().string();
  door = (bin / "morvane").string();
  if (!fs::is_directory(example, ec)) {
    error = "the example door directory " + example + " is not there";
    return false;
  }
  if (access(door.c_str(), X_OK) != 0) {
    error = "no door " + door + " beside the launcher";
    return false;
  }
  return true;
}

bool SetUpDoorDirectory(const std::string& dir, const std::string& example, const std::string& door,
                        std::string& made, std::string& error) {
  const std::vector<std::string> copied = ExampleFiles(example, error);
  if (!error.empty()) return false;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    error = dir + ": " + ec.message();
    return false;
  }
  std::vector<std::string> written = copied;
  written.emplace_back(kSettingsFile);
  if (const std::string taken = Taken(dir, written); !taken.empty()) {
    error = dir + " holds " + taken +
            " already: --setup makes a new door directory and never changes one";
    return false;
  }
  for (const std::string& name : copied) {
    std::vector<uint8_t> data;
    if (!ReadWholeFile(example + "/" + name, data, error) ||
        !ReplaceFile(dir + "/" + name, data, true, error)) {
      return false;
    }
  }
  if (!Write(dir + "/" + std::string(kSettingsFile), SettingsText(door), error)) return false;
  for (const char* sub : {"reports", "nodes"}) {
    fs::create_directories(dir + "/" + sub, ec);
    if (ec) {
      error = dir + "/" + sub + ": " + ec.message();
      return false;
    }
  }
  made = "made the door directory " + dir + ":\n ";
  for (const std::string& name : copied) made += " " + name;
  made += ", copied from " + example + "\n  " + std::string(kSettingsFile) + ": door = " + door +
          ", archive = " + kArchive +
          "\n  reports/ for the archive, nodes/ for the node directories\n";
  return true;
}
