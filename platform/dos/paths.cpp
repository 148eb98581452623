/*
 * Resolves DOS names to host paths and performs the directory calls on them, working from one
 * table of drives that holds each drive's host root and current directory. SetDrives fills the
 * table; until it has run, a lookup finds its drive unmapped and ends up in the critical-error
 * handler. The directory calls pass a name to ResolvePath, act on the resulting HostPath and hand
 * their result to Report, while ResolvePath itself returns a bare code. A handler may remap drives
 * while ReadyDrive waits, so the table can change in the middle of a lookup.
 */
#include "platform/dos/paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/dos/errors.h"
#include "platform/dos/program_end.h"

namespace dos {

namespace {

struct DriveState {
  bool mapped = false;
  // An empty cwd means the drive stands at its root.
  std::string root;              // host directory, no trailing "/" unless it is "/"
  std::vector<std::string> cwd;  // host names below the root
};

std::array<DriveState, kDriveCount> drives;
uint8_t currentDrive = 2;  // C
bool inCriticalHandler = false;
constexpr size_t kMaxCurrentDir = 63;  // DOS keeps 64 bytes, the zero byte included

// realpath resolves symbolic links and needs an existing path. For one that does not exist, the
// text is kept and trailing slashes are dropped, so "/srv/x//" becomes "/srv/x".
std::string Canonical(const std::string& path) {
  char buf[PATH_MAX];
  if (realpath(path.c_str(), buf)) return buf;
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// The drive indexes the table unchecked, so callers pass a number below kDriveCount.
std::string HostPathOf(uint8_t drive, const std::vector<std::string>& parts) {
  std::string path = drives[drive].root;
  for (const auto& part : parts) path = Join(path, part);
  return path;
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// Characters DOS refuses in a name (wildcards included: they belong to searches).
bool BadNameChar(unsigned char c) {
  // The parameter is unsigned so that bytes from 80h up are not taken for negative values and
  // refused as control characters.
  return c < 0x20 || c == '"' || c == '*' || c == '?' || c == '<' || c == '>' || c == '|' ||
         c == ':';
}

// The host name in `dir` that matches `name` without regard to case: the exact name first,
// else the first match in name order. Empty when there is none.
std::string FindHostName(const std::string& dir, const std::string& name) {
  struct stat st;
  // lstat rather than stat, so a symbolic link whose target is gone still counts as an existing
  // name.
  if (lstat(Join(dir, name).c_str(), &st) == 0) return name;
  DIR* d = opendir(dir.c_str());
  if (!d) return {};
  std::string best;
  while (dirent* e = readdir(d)) {
    // readdir gives no particular order, so the smallest name in byte order is kept: of "Readme"
    // and "README" the second wins, since "E" sorts before "e".
    if (strcasecmp(e->d_name, name.c_str()) == 0 && (best.empty() || best > e->d_name)) {
      best = e->d_name;
    }
  }
  closedir(d);
  return best;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Empty names are dropped, so "\A\\B\" gives A and B. The leading separator is lost too, so
// ResolvePath tests for it separately.
std::vector<std::string> Split(std::string_view rest) {
  std::vector<std::string> names;
  std::string name;
  for (char c : rest) {
    if (IsSeparator(c)) {
      if (!name.empty()) names.push_back(name);
      name.clear();
    } else {
      name += c;
    }
  }
  if (!name.empty()) names.push_back(name);
  return names;
}

// Waits for a drive to be mapped the way DOS waits for a drive to become ready: through the
// critical-error handler, which chooses Retry, Fail or Abort.
uint16_t ReadyDrive(uint8_t drive) {
  // Retry asks again for as long as the drive stays unmapped; the loop ends when the handler has
  // mapped it or answers something else.
  while (!drives[drive].mapped) {
    // 18h: disk error in the DOS area while reading, Retry and Fail allowed.
    uint8_t action = CriticalError(0x18, drive, 0x02);
    if (action == 2) Halt(0);
    if (action != 1) return kFailOnInt24;
  }
  return kOk;
}

// The mapped drive whose directory holds a canonical host path, the deepest winning; -1: none.
int DriveHolding(const std::string& path) {
  int best = -1;
  for (int d = 0; d < kDriveCount; ++d) {
    const std::string& root = drives[d].root;
    if (!drives[d].mapped) continue;
    // The added "/" keeps root "/srv/bbs" from claiming "/srv/bbs2". Root "/" needs its own test
    // because appending would give "//".
    bool inside = root == "/" || path == root || path.starts_with(root + "/");
    // The comparison is strict, so of two drives with the same root the lower letter wins.
    if (inside && (best < 0 || root.size() > drives[best].root.size())) best = d;
  }
  return best;
}

}  // namespace

void SetDrives(const std::vector<std::pair<char, std::string>>& mapping,
               const std::string& hostCwd) {
  drives = {};
  auto list = mapping;
  if (list.empty()) list.push_back({'C', "/"});
  for (const auto& [letter, dir] : list) {
    // The cast wraps characters below "A" to large numbers: "1" gives -16, which becomes 240 and
    // is skipped. A lower-case "a" gives 32 and is skipped as well.
    uint8_t drive = uint8_t(letter - 'A');
    if (drive >= kDriveCount) continue;
    drives[drive].mapped = true;
    drives[drive].root = Canonical(dir);
  }
  std::string cwd = Canonical(hostCwd);
  int best = DriveHolding(cwd);
  if (best >= 0) {
    currentDrive = uint8_t(best);
    // With root "/srv" and directory "/srv/Bbs/Node1" the remainder is "/Bbs/Node1", which Split
    // turns into Bbs and Node1.
    drives[best].cwd = Split(cwd.substr(drives[best].root.size()));
  } else {
    uint8_t letter = uint8_t(list.front().first - 'A');
    currentDrive = letter < kDriveCount ? letter : 2;
  }
}

bool DriveMapped(uint8_t drive) {
  return drive < kDriveCount && drives[drive].mapped;
}

uint8_t CurrentDrive() {
  return currentDrive;
}

void SetCurrentDrive(uint8_t drive) {
  if (DriveMapped(drive)) currentDrive = drive;
}

// Walks the name one part at a time, keeping in `parts` the host names found so far. On an error
// `out` may be partly filled, but exists stays false.
uint16_t ResolvePath(std::string_view dosName, Need need, HostPath& out) {
  out = HostPath{};
  uint8_t drive = currentDrive;
  std::string_view rest = dosName;
  if (rest.size() >= 2 && rest[1] == ':') {
    // Clearing bit 5 folds "c" (63h) to "C" (43h); "1" (31h) becomes 11h and fails the range test.
    char letter = char(rest[0] & 0xDF);
    if (letter < 'A' || letter > 'Z') return kInvalidDrive;
    drive = uint8_t(letter - 'A');
    rest.remove_prefix(2);
  }
  if (uint16_t error = ReadyDrive(drive)) return error;
  out.drive = drive;
  // "C:" alone is valid and names that drive's current directory; the empty name is not.
  if (rest.empty() && dosName.size() != 2) return kPathNotFound;

  std::vector<std::string> parts;
  // Without a leading separator the walk starts at the drive's own current directory, so "D:X"
  // depends on D even while C is current.
  if (rest.empty() || !IsSeparator(rest[0])) parts = drives[drive].cwd;
  std::vector<std::string> names = Split(rest);
  bool directory = true;  // what `parts` names so far
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    bool last = i + 1 == names.size();
    if (name == ".") continue;
    if (name == "..") {
      if (!parts.empty()) parts.pop_back();  // ".." at the root stays at the root
      continue;
    }
    for (unsigned char c : name) {
      if (BadNameChar(c)) return kPathNotFound;
    }
    std::string dir = HostPathOf(drive, parts);
    std::string found = FindHostName(dir, name);
    if (found.empty()) {
      // Only the final part may be missing. With kParent a new "SUB\" passes, since Split drops
      // the trailing separator, but "SUB\." fails because SUB is no longer last.
      if (!last) return kPathNotFound;
      if (need == Need::kExisting) return kFileNotFound;
      parts.push_back(name);
      out.name = name;
      out.parts = parts;
      out.path = HostPathOf(drive, parts);
      return kOk;
    }
    parts.push_back(found);
    directory = IsDirectory(HostPathOf(drive, parts));
    if (!last && !directory) return kPathNotFound;
    out.name = name;
  }
  out.parts = parts;
  out.path = HostPathOf(drive, parts);
  out.exists = true;
  out.isDirectory = directory;
  return kOk;
}

std::string DosNameOf(const std::string& hostPath) {
  std::string path = Canonical(hostPath);
  int best = DriveHolding(path);
  std::string below = best >= 0 ? path.substr(drives[best].root.size()) : path;
  std::string name = best >= 0 ? std::string(1, char('A' + best)) + ":" : "";
  if (below.empty() || below[0] != '/') below = "/" + below;
  for (char& c : below) {
    if (c == '/') c = '\\';
  }
  return name + below;
}

uint16_t GetCurrentDir(uint8_t drive, std::string& dir) {
  dir.clear();
  // Drive 0 is tested first, since subtracting 1 would wrap it to 255.
  uint8_t d = drive == 0 ? currentDrive : uint8_t(drive - 1);
  if (d >= kDriveCount) return Report(kInvalidDrive);
  if (uint16_t error = ReadyDrive(d)) return Report(error);
  for (const auto& part : drives[d].cwd) {
    if (!dir.empty()) dir += '\\';
    dir += part;
  }
  return Report(kOk);
}

uint16_t ChangeDir(std::string_view path) {
  HostPath target;
  if (uint16_t error = ResolvePath(path, Need::kExisting, target)) {
    // A missing final directory is reported as path not found, not as file not found.
    return Report(error == kFileNotFound ? kPathNotFound : error);
  }
  if (!target.isDirectory) return Report(kPathNotFound);
  size_t length = 0;
  // Each part counts one separator, so "Bbs\Node1" measures 4 + 6 = 10, one more than the string
  // GetCurrentDir returns.
  for (const auto& part : target.parts) length += part.size() + 1;
  if (length > kMaxCurrentDir) return Report(kPathNotFound);
  // Changes the directory of the named drive and leaves the current drive alone.
  drives[target.drive].cwd = target.parts;
  return Report(kOk);
}

uint16_t MakeDir(std::string_view path) {
  HostPath target;
  if (uint16_t error = ResolvePath(path, Need::kParent, target)) return Report(error);
  if (target.exists || target.parts.empty()) return Report(kAccessDenied);
  if (mkdir(target.path.c_str(), 0777) != 0) return Report(kAccessDenied);
  return Report(kOk);
}

uint16_t RemoveDir(std::string_view path) {
  HostPath target;
  if (uint16_t error = ResolvePath(path, Need::kExisting, target)) {
    return Report(error == kFileNotFound ? kPathNotFound : error);
  }
  if (!target.isDirectory || target.parts.empty()) return Report(kPathNotFound);
  for (uint8_t d = 0; d < kDriveCount; ++d) {
    // Every drive is compared because roots can overlap: with C on "/srv" and D on "/srv/files", D
    // standing at its root blocks the removal of "C:\FILES".
    if (drives[d].mapped && HostPathOf(d, drives[d].cwd) == target.path) {
      return Report(kCurrentDirectory);
    }
  }
  if (rmdir(target.path.c_str()) != 0) return Report(kAccessDenied);
  return Report(kOk);
}

uint8_t CriticalError(uint8_t ahFlags, uint8_t drive, uint8_t errorCode) {
  // A critical error inside the handler fails the call without asking again, as DOS does.
  if (inCriticalHandler || !pc::HandlerAt(pc::GetIntVec(0x24))) return 3;
  pc::Regs regs;
  regs.ax = uint16_t((ahFlags << 8) | drive);
  regs.di = errorCode;
  inCriticalHandler = true;
  pc::Intr(0x24, regs);
  inCriticalHandler = false;
  uint8_t action = regs.al();
  constexpr uint8_t kIgnoreAllowed = 0x20, kRetryAllowed = 0x10, kFailAllowed = 0x08;
  if (action > 3) action = 3;
  // The order matters: a refused Ignore or Retry becomes Fail, and Fail, if refused too, becomes
  // Abort. With flags 18h an Ignore ends as 3; with flags 0 it ends as 2.
  if (action == 0 && !(ahFlags & kIgnoreAllowed)) action = 3;
  if (action == 1 && !(ahFlags & kRetryAllowed)) action = 3;
  if (action == 3 && !(ahFlags & kFailAllowed)) action = 2;
  return action;
}

void DefaultCriticalHandler(pc::Regs& regs) {
  regs.set_al(3);
}

}  // namespace dos
