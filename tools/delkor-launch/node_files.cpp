// The node directory's files: records made from the drop file, links to the door's files.
#include "tools/delkor-launch/node_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tools/delkor-drop/cp437.h"
#include "tools/delkor-drop/host_file.h"
#include "tools/delkor-drop/record_fields.h"

namespace {

constexpr uint8_t kCallerPort = 1;  // the launcher wires the caller's line as COM1
constexpr uint32_t kHighestKitNode = 9;

std::string Reason(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

template <typename Record>
bool WriteRecord(const std::string& path, const Record& record, std::string& error) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  return ReplaceFile(path, std::vector<uint8_t>(bytes, bytes + sizeof record), false, error);
}

std::vector<std::string> EntriesOf(const std::string& dir, std::string& error) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    error = Reason(dir);
    return names;
  }
  while (const dirent* entry = readdir(d)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(d);
  return names;
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool AnySameFile(const std::string& path, const std::vector<std::string>& files) {
  return std::any_of(files.begin(), files.end(), [&](const std::string& file) {
    std::error_code ec;
    return std::filesystem::equivalent(path, file, ec);
  });
}

bool AnySameName(const std::string& name, const std::vector<std::string>& names) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& other) { return SameName(name, other); });
}

}  // namespace

DoorUser UserRecordFor(const DropCall& call, bool local) {
  DoorUser user{};
  user.userName = HostTextToCp437(call.userName);
  user.userLocation = HostTextToCp437(call.userLocation);
  user.userPhone = HostTextToCp437(call.userPhone);
  user.lastTime = HostTextToCp437(call.lastTime);
  user.lastDate = HostTextToCp437(call.lastDate);
  user.birthDate = HostTextToCp437(call.birthDate);
  user.userComment = HostTextToCp437(call.userComment);
  user.messagesPosted = call.messagesPosted;
  user.securityLevel = call.securityLevel;
  user.totalCalls = call.totalCalls;
  user.uploads = call.uploads;
  user.downloads = call.downloads;
  user.screenLines = call.screenLines;
  user.comPort = kCallerPort;
  user.baudRate = call.baudRate;
  user.lockedRate = call.lockedRate != 0 ? call.lockedRate : call.baudRate;
  user.userNode = uint8_t(std::min<uint32_t>(call.node.value_or(0), 255));  // one byte
  user.minutesLeft = call.minutesLeft;
  user.userAnsi = call.ansi;
  user.userLocal = local;
  return user;
}

HostConfig HostConfigFor(const DropCall& call) {
  HostConfig config{};
  config.bbsName = HostTextToCp437(call.bbsName);
  config.sysopName = HostTextToCp437(call.sysopName);
  return config;
}

bool MakeNodeDirectory(const std::string& nodeDir, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(nodeDir, ec);
  if (ec) error = nodeDir + ": " + ec.message();
  return !ec;
}

uint8_t KitNode(uint32_t hostNode) {
  return hostNode <= kHighestKitNode ? uint8_t(hostNode) : 0;
}

bool LockNodeDirectory(const std::string& nodeDir, bool& busy, std::string& error) {
  busy = false;
  // Not closed on exec: the door holds the lock as well.
  const int fd = open(nodeDir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) {
    error = Reason(nodeDir);
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  busy = errno == EWOULDBLOCK;
  error = Reason(nodeDir);
  close(fd);
  return false;
}

bool WriteHostFiles(const std::string& nodeDir, uint8_t kitNode, const DoorUser& user,
                    const HostConfig& config, std::string& error) {
  const std::string digit = std::to_string(kitNode);
  return WriteRecord(nodeDir + "/PCEDOOR.DA" + digit, user, error) &&
         WriteRecord(nodeDir + "/EXPRESS.CF" + digit, config, error);
}

bool LinkDoorFiles(const std::string& doorDir, const std::string& nodeDir,
                   const std::vector<std::string>& skipNames,
                   const std::vector<std::string>& skipFiles, std::string& error) {
  std::vector<std::string> kept = EntriesOf(nodeDir, error);
  if (!error.empty()) return false;
  std::erase_if(kept, [&](const std::string& name) {
    const std::string path = nodeDir + "/" + name;
    return IsLink(path) && unlink(path.c_str()) == 0;
  });
  const std::vector<std::string> doorFiles = EntriesOf(doorDir, error);
  if (!error.empty()) return false;
  std::error_code ec;
  const std::filesystem::path door = std::filesystem::absolute(doorDir, ec).lexically_normal();
  for (const std::string& name : doorFiles) {
    const FileKindInfo* kind = KindOfFileName(name);
    const bool nodeFile =
        kind != nullptr && (kind->kind == FileKind::kUser || kind->kind == FileKind::kConfig);
    const std::string path = (door / name).string();
    if (nodeFile || AnySameName(name, kept) || AnySameName(name, skipNames) ||
        !IsRegularFile(path) || AnySameFile(path, skipFiles)) {
      continue;
    }
    const std::string link = nodeDir + "/" + name;
    if (symlink((door / name).c_str(), link.c_str()) != 0) {
      error = Reason(link);
      return false;
    }
  }
  return true;
}
